#include "jpeg_pipeline.h"

#include "imaging/imaging_log.h"
#include "imaging/jpeg_codec.h"
#include "imaging/resampler.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillora::imaging {

namespace {

/// Rows of the resampled picture made at a time by one thread.
constexpr int bandHeight = 32;

/// What the threads working on one picture share: how far the decoders are, which bands of the
/// resampled picture are made, and the first failure, which stops them all.
class Progress
{
public:
    Progress(int split, int bands)
        : m_split(split)
        , m_bottom(split)
        , m_bands(bands)
        , m_nextBottom(bands)
        , m_done(size_t(bands), false)
    {}

    /// The decoder of rows [0, split) has made `rows` of them; false once work has failed.
    bool topDecoded(int rows) { return decoded(m_top, rows); }
    /// The decoder of rows [split, rows) has made those above `rows`.
    bool bottomDecoded(int rows) { return decoded(m_bottom, rows); }

    /// The next band from the top, or from the bottom; -1 when every band is taken.
    int claimTop()
    {
        const std::lock_guard lock(m_mutex);
        return m_nextTop < m_nextBottom && !m_failure ? m_nextTop++ : -1;
    }
    int claimBottom()
    {
        const std::lock_guard lock(m_mutex);
        return m_nextTop < m_nextBottom && !m_failure ? --m_nextBottom : -1;
    }
    void bandDone(int band)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done[size_t(band)] = true;
            while (m_contiguous < m_bands && m_done[size_t(m_contiguous)])
                ++m_contiguous;
        }
        m_changed.notify_all();
    }

    /// Waits until source rows [lo, hi) are decoded; false once work has failed.
    bool waitForSource(int lo, int hi)
    {
        std::unique_lock lock(m_mutex);
        if (!m_failure && !sourceReady(lo, hi)) {
            // The decoders wake this thread only once the rows are there, not at every step.
            m_waiting.push_back({lo, hi});
            m_changed.wait(lock, [&] { return m_failure || sourceReady(lo, hi); });
            m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), std::pair(lo, hi)));
        }
        return !m_failure;
    }
    /// Waits until the first `bands` bands are made; false once work has failed.
    bool waitForBands(int bands)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || m_contiguous >= bands; });
        return !m_failure;
    }

    /// Stops every thread; the first failure is the one reported.
    void fail(std::exception_ptr failure)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_failure)
                m_failure = std::move(failure);
        }
        m_changed.notify_all();
    }
    std::exception_ptr failure()
    {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    bool decoded(int &counter, int rows)
    {
        bool wake = false;
        {
            const std::lock_guard lock(m_mutex);
            counter = rows;
            if (m_failure)
                return false;
            for (const auto &[lo, hi] : m_waiting)
                wake = wake || sourceReady(lo, hi);
        }
        if (wake)
            m_changed.notify_all();
        return true;
    }
    bool sourceReady(int lo, int hi) const
    {
        if (hi <= m_top)
            return true;
        // Below the top part's rows only the bottom decoder's count, and rows on both sides of
        // the split only once the top part is whole.
        return (lo >= m_split || m_top >= m_split) && hi <= m_bottom;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_split;
    int m_top = 0;
    int m_bottom;
    const int m_bands;
    int m_nextTop = 0;
    int m_nextBottom;
    int m_contiguous = 0;
    std::vector<bool> m_done;
    /// The source rows [lo, hi) that threads wait for.
    std::vector<std::pair<int, int>> m_waiting;
    std::exception_ptr m_failure;
};

/// The threads of one picture, joined on the way out. Leaving by an exception (a thread that
/// could not be started) stops the others first, so that none waits for work that never comes.
class Workers
{
public:
    explicit Workers(Progress &progress)
        : m_progress(progress)
    {}
    ~Workers()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            m_progress.fail(std::make_exception_ptr(std::bad_alloc()));
        for (std::thread &thread : m_threads)
            thread.join();
    }
    Q_DISABLE_COPY_MOVE(Workers)

    template <typename Work> void start(Work &&work) { m_threads.emplace_back(std::move(work)); }

private:
    Progress &m_progress;
    std::vector<std::thread> m_threads;
    const int m_exceptions = std::uncaught_exceptions();
};

/// Runs `work`, handing what it throws to `progress`.
template <typename Work> void guarded(Progress &progress, Work &&work)
{
    try {
        work();
    } catch (...) {
        progress.fail(std::current_exception());
    }
}

/// The row where a second decoder takes over rows [first, end): it reads past the rows above
/// without turning them into pixels (about 40 % of the work of decoding them), so it takes
/// somewhat less than half, and starts on a multiple of 16 rows, where the data's row groups
/// begin.
int splitRow(int first, int end)
{
    return std::clamp((first + (end - first) * 31 / 50) / 16 * 16, first, end);
}

/// How many pictures are being laid out right now, in this process.
std::atomic<int> picturesInWork{0};

/// Whether no other thread of any process is running or waiting to run right now, besides the
/// calling one: a second decoder then has a core of its own. On a machine that is busy anyway
/// it would only add its work (the reading past the rows above) to the first's.
bool noOtherThreadRunning()
{
#ifdef Q_OS_LINUX
    // The fourth field of /proc/loadavg: the threads running or ready to run, and of how many.
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return true;
    text[n] = '\0';
    int running = 0;
    if (std::sscanf(text, "%*s %*s %*s %d/", &running) != 1)
        return true;
    return running <= 1;
#else
    return true;
#endif
}

} // namespace

QByteArray optimizeJpeg(const QByteArray &bytes, const JpegPlan &plan)
{
    const PanelLayout &layout = plan.layout;
    const Dihedral quarter = Dihedral::quarterTurn();
    // Stored orientation → the layout's orientation → the panel's.
    const Dihedral toLayout = layout.turnsPicture ? plan.upright.then(quarter) : plan.upright;
    const Dihedral toPanel = layout.landscape ? toLayout.then(quarter) : toLayout;
    const QSize layoutSize(layout.tW, layout.tH);
    const QSize panel = layout.landscape ? layoutSize.transposed() : layoutSize;

    // What is kept of the resized picture and where it goes, in the stored orientation and on
    // the panel.
    const Dihedral back = toLayout.inverse();
    const QSize storedResized = back.map(layout.fit.resized);
    const QRect kept = layout.cover ? layout.fit.rect : QRect(QPoint(0, 0), layout.fit.resized);
    const QRect storedRect = back.map(kept, layout.fit.resized);
    const QRect placed = layout.cover ? QRect(QPoint(0, 0), layoutSize) : layout.fit.rect;
    const QRect onPanel = layout.landscape ? quarter.map(placed, layoutSize) : placed;
    // Without a turn, the panel's rows are the resampled picture's rows.
    const bool streaming = toPanel.isIdentity();

    QImage decoded = allocateJpegTarget(plan.stored, plan.eighths);
    QImage part = allocateImage(storedRect.size(), QImage::Format_RGB888);
    if (part.isNull())
        throw std::bad_alloc();
    const BandResampler resampler(decoded.size(), 3, storedResized, storedRect);
    const int bands = (part.height() + bandHeight - 1) / bandHeight;
    // Only the rows and columns the resampler reads are decoded: a cover crop leaves the rest.
    const int firstNeeded = resampler.firstSourceRow(0);
    const int endNeeded = resampler.endSourceRow(part.height());
    // A second decoder only while no other picture is laid out and nothing else runs: it adds
    // work, and pays only with a core to spare.
    const bool alone = picturesInWork.load() == 0;
    const int split = plan.splitDecode && alone && !streaming && isSequentialJpeg(bytes) &&
                              (plan.splitWhenBusy || noOtherThreadRunning())
                          ? splitRow(firstNeeded, endNeeded)
                          : endNeeded;
    JpegRegion top{firstNeeded, split, 0, decoded.width(), split == endNeeded};
    // Columns are cut only when that saves a good part of the work, and a column group wider
    // than needed on each side, where the cut's edge is filled in differently.
    constexpr int margin = 32;
    if (resampler.endSourceColumn() - resampler.firstSourceColumn() < decoded.width() * 9 / 10) {
        top.firstColumn = std::max(0, resampler.firstSourceColumn() - margin);
        top.endColumn = std::min(decoded.width(), resampler.endSourceColumn() + margin);
    }
    JpegRegion bottom = top;
    bottom.firstRow = split;
    bottom.endRow = endNeeded;
    bottom.toTheEnd = true;
    Progress progress(split, bands);

    // The pixels are reached through pointers taken here, once: QImage's own accessors must
    // not be called from several threads at once.
    uchar *source = decoded.bits();
    const qsizetype sourcePitch = decoded.bytesPerLine();
    uchar *partBits = part.bits();
    const qsizetype partPitch = part.bytesPerLine();
    const int partRows = part.height();
    const auto sourceRow = [source, sourcePitch](int y, int) {
        return static_cast<const uchar *>(source + qsizetype(y) * sourcePitch);
    };
    const auto makeBand = [&](int band) {
        const int y0 = band * bandHeight, y1 = std::min(y0 + bandHeight, partRows);
        if (!progress.waitForSource(resampler.firstSourceRow(y0), resampler.endSourceRow(y1)))
            return false;
        resampler.run(y0, y1, sourceRow, partBits + qsizetype(y0) * partPitch, partPitch);
        progress.bandDone(band);
        return true;
    };
    const auto makeBands = [&](bool fromTop) {
        for (int band; (band = fromTop ? progress.claimTop() : progress.claimBottom()) >= 0;) {
            if (!makeBand(band))
                return;
        }
    };

    // The panel's rows for the encoder: the margin colour, and the resampled picture turned
    // into its place once the bands it comes from are made.
    std::vector<uchar> fillRow(size_t(panel.width()) * 3);
    for (size_t i = 0; i < fillRow.size(); i += 3) {
        fillRow[i] = uchar(plan.fill.red());
        fillRow[i + 1] = uchar(plan.fill.green());
        fillRow[i + 2] = uchar(plan.fill.blue());
    }
    const RowMaker panelRows = [&](int y, int count, uchar *out, qsizetype pitch) {
        const int partRowsNeeded =
            streaming ? std::clamp(y + count - onPanel.top(), 0, partRows) : partRows;
        if (partRowsNeeded > 0 &&
            !progress.waitForBands((partRowsNeeded + bandHeight - 1) / bandHeight))
            return false;
        // The margins only: the picture's pixels are copied over the rest.
        const qsizetype left = qsizetype(onPanel.left()) * 3;
        const qsizetype right = qsizetype(onPanel.left() + onPanel.width()) * 3;
        for (int r = 0; r < count; ++r) {
            uchar *o = out + qsizetype(r) * pitch;
            if (y + r < onPanel.top() || y + r >= onPanel.top() + onPanel.height()) {
                std::memcpy(o, fillRow.data(), fillRow.size());
            } else {
                std::memcpy(o, fillRow.data(), size_t(left));
                std::memcpy(o + right, fillRow.data() + right, fillRow.size() - size_t(right));
            }
        }
        blitRows(part, toPanel, onPanel, y, y + count, out, pitch);
        return true;
    };

    QElapsedTimer clock;
    clock.start();
    qint64 decodedAt = 0, resampledAt = 0;
    QByteArray result;
    ++picturesInWork;
    try {
        Workers workers(progress);
        workers.start([&] {
            guarded(progress, [&] {
                result = encodeThenReencode(panel.width(), panel.height(), panelRows, 100, 85);
            });
        });
        workers.start([&] { guarded(progress, [&] { makeBands(true); }); });
        if (split < endNeeded) {
            workers.start([&] {
                guarded(progress, [&] {
                    if (decodeJpegRows(bytes, plan.stored, plan.eighths, source, sourcePitch,
                                       bottom,
                                       [&](int done) { return progress.bottomDecoded(done); }))
                        makeBands(false);
                });
            });
        }
        guarded(progress, [&] {
            const bool done =
                decodeJpegRows(bytes, plan.stored, plan.eighths, source, sourcePitch, top,
                               [&](int done) { return progress.topDecoded(done); });
            decodedAt = clock.elapsed();
            if (done)
                makeBands(true);
        });
        progress.waitForBands(bands);
        resampledAt = clock.elapsed();
    } catch (...) {
        --picturesInWork;
        throw;
    }
    --picturesInWork;
    if (const std::exception_ptr failure = progress.failure())
        std::rethrow_exception(failure);
    qCDebug(lcImage) << "decoded" << plan.stored << "at" << plan.eighths << "/ 8 as"
                     << decoded.size() << (split < endNeeded ? "in two parts" : "") << "in"
                     << decodedAt << "ms, resampled by" << resampledAt << "ms, encoded twice by"
                     << clock.elapsed() << "ms" << (streaming ? "(streamed)" : "");
    return result;
}

} // namespace quillora::imaging
