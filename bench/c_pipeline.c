/* A plain C peer of the optimizer's pipeline through the TurboJPEG API, for whole-process
 * comparisons: decode with the DCT-domain shrink of 1/2, 1/4 or 1/8 that still covers the
 * layout (shrink-on-load; --full decodes at full size), lay the picture out as the optimizer
 * does (cover turns a picture whose orientation differs from the layout's; centred crop, or
 * centred on white for contain; landscape turns the result clockwise) with 2 x 2-tap bilinear
 * sampling, encode at quality 100 4:4:4, decode that, encode it again at quality 85 4:4:4.
 * The accurate DCT everywhere, as the optimizer uses.
 *
 *   c_pipeline [--contain] [--landscape] [--panel WxH] [--full] IN OUT
 *   c_pipeline [--contain] [--landscape] [--panel WxH] [--full] --batch THREADS OUTDIR IN...
 *
 * One picture runs on one thread. --batch runs the pictures on THREADS threads, each taking the
 * next picture as it finishes one, and writes OUTDIR/N.jpg for the N-th input. */
#include <turbojpeg.h>

#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

struct options
{
    int contain, landscape, full;
    int panelW, panelH;
};

static struct options opt = {0, 0, 0, 1200, 1600};

/* --stages: the processor time of each stage on standard error. */
static int stages;
static double stageStart;

static double cpuMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void stage(const char *name)
{
    if (!stages)
        return;
    const double now = cpuMs();
    if (name)
        fprintf(stderr, "%-10s %7.2f ms\n", name, now - stageStart);
    stageStart = now;
}

static int roundHalfAway(double v)
{
    return (int)lround(v);
}

static void *readFile(const char *path, unsigned long *size)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    void *data = n > 0 ? malloc((size_t)n) : NULL;
    if (data && fread(data, 1, (size_t)n, f) != (size_t)n) {
        free(data);
        data = NULL;
    }
    fclose(f);
    *size = (unsigned long)n;
    return data;
}

/* 2 x 2-tap bilinear: the rectangle (rx, ry, rw, rh) of the source (sw x sh, RGB) resized to
 * fw x fh, output pixel centres mapped onto source pixel centres. Separable: the two source rows
 * blended over the columns the output reads, then two taps along the row. */
static void bilinear(const unsigned char *src, int sw, int sh, int fw, int fh, int rx, int ry,
                     int rw, int rh, unsigned char *dst)
{
    int *x0 = malloc(sizeof(int) * (size_t)rw), *wx = malloc(sizeof(int) * (size_t)rw);
    const double sx = (double)sw / fw, sy = (double)sh / fh;
    int lo = sw, hi = 0; /* the source columns read */
    for (int x = 0; x < rw; ++x) {
        double p = (x + rx + 0.5) * sx - 0.5;
        if (p < 0)
            p = 0;
        int i = (int)p;
        if (i >= sw - 1) {
            i = sw - 1;
            p = i;
        }
        x0[x] = i;
        wx[x] = (int)((p - i) * 256 + 0.5);
        if (i < lo)
            lo = i;
        if (i + 2 > hi)
            hi = i + 2 < sw ? i + 2 : sw;
    }
    unsigned short *line = malloc(sizeof(unsigned short) * ((size_t)sw + 1) * 3);
    for (int y = 0; y < rh; ++y) {
        double p = (y + ry + 0.5) * sy - 0.5;
        if (p < 0)
            p = 0;
        int j = (int)p;
        if (j >= sh - 1) {
            j = sh - 1;
            p = j;
        }
        const unsigned wy = (unsigned)((p - j) * 256 + 0.5);
        const unsigned char *a = src + (size_t)j * sw * 3;
        const unsigned char *b = j + 1 < sh ? a + (size_t)sw * 3 : a;
        for (int i = lo * 3; i < hi * 3; ++i)
            line[i] = (unsigned short)(a[i] * (256 - wy) + b[i] * wy);
        /* The column after the last one reads as the last one. */
        memcpy(line + (size_t)sw * 3, line + (size_t)(sw - 1) * 3, 3 * sizeof *line);
        unsigned char *o = dst + (size_t)y * rw * 3;
        for (int x = 0; x < rw; ++x) {
            const unsigned short *l = line + (size_t)x0[x] * 3;
            const unsigned w = (unsigned)wx[x];
            o[3 * x + 0] = (unsigned char)((l[0] * (256 - w) + l[3] * w + 32768) >> 16);
            o[3 * x + 1] = (unsigned char)((l[1] * (256 - w) + l[4] * w + 32768) >> 16);
            o[3 * x + 2] = (unsigned char)((l[2] * (256 - w) + l[5] * w + 32768) >> 16);
        }
    }
    free(line);
    free(x0);
    free(wx);
}

/* `src` (w x h RGB) turned a quarter turn clockwise into `dst` (h x w). */
static void turnClockwise(const unsigned char *src, int w, int h, unsigned char *dst)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            memcpy(dst + ((size_t)x * h + (h - 1 - y)) * 3, src + ((size_t)y * w + x) * 3, 3);
}

/* Returns the finished JPEG (tjFree it) and its size, or NULL. */
static unsigned char *optimize(const unsigned char *jpeg, unsigned long jpegSize,
                               unsigned long *outSize)
{
    stage(NULL);
    tjhandle dec = tjInitDecompress(), enc = tjInitCompress();
    unsigned char *result = NULL, *pixels = NULL, *laid = NULL, *turned = NULL, *first = NULL;
    int w, h, sub, space;
    if (!dec || !enc || tjDecompressHeader3(dec, jpeg, jpegSize, &w, &h, &sub, &space) != 0)
        goto done;

    const int tW = opt.landscape ? opt.panelH : opt.panelW;
    const int tH = opt.landscape ? opt.panelW : opt.panelH;
    /* The picture as laid out: turned for cover when its orientation differs. */
    const int turn = !opt.contain && ((w > h) != opt.landscape);
    const int uw = turn ? h : w, uh = turn ? w : h;
    const double aspect = (double)uw / uh, target = (double)tW / tH;
    int rw, rh; /* resized size, upright */
    if (!opt.contain ? aspect > target : aspect <= target) {
        rw = roundHalfAway(tH * aspect);
        rh = tH;
    } else {
        rw = tW;
        rh = roundHalfAway(tW / aspect);
    }
    if (rw < 1 || rh < 1)
        goto done;

    /* The smallest of 1/2, 1/4, 1/8 whose scaled size still covers the resized size. */
    const int needW = turn ? rh : rw, needH = turn ? rw : rh; /* stored axes */
    tjscalingfactor scale = {1, 1};
    if (!opt.full) {
        const int denominators[] = {2, 4, 8};
        for (int i = 0; i < 3; ++i) {
            const tjscalingfactor f = {1, denominators[i]};
            if (TJSCALED(w, f) >= needW && TJSCALED(h, f) >= needH)
                scale = f;
        }
    }
    const int sw = TJSCALED(w, scale), sh = TJSCALED(h, scale);
    pixels = malloc((size_t)sw * sh * 3);
    if (!pixels ||
        tjDecompress2(dec, jpeg, jpegSize, pixels, sw, 0, sh, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
        goto done;
    stage("decode");

    /* Lay out in stored orientation, then turn the small result. */
    laid = malloc((size_t)tW * tH * 3);
    if (!laid)
        goto done;
    if (!opt.contain) {
        const int cx = (rw - tW) / 2, cy = (rh - tH) / 2;
        if (turn) {
            /* Upright = stored turned clockwise: upright (x, y) is stored (y, sh' - 1 - x). */
            unsigned char *part = malloc((size_t)tW * tH * 3);
            const int fw = rh, fh = rw; /* the resized picture in stored axes */
            bilinear(pixels, sw, sh, fw, fh, cy, fh - cx - tW, tH, tW, part);
            turnClockwise(part, tH, tW, laid);
            free(part);
        } else {
            bilinear(pixels, sw, sh, rw, rh, cx, cy, tW, tH, laid);
        }
    } else {
        memset(laid, 255, (size_t)tW * tH * 3);
        unsigned char *part = malloc((size_t)rw * rh * 3);
        bilinear(pixels, sw, sh, rw, rh, 0, 0, rw, rh, part);
        const int ox = (tW - rw) / 2, oy = (tH - rh) / 2;
        for (int y = 0; y < rh; ++y)
            memcpy(laid + ((size_t)(y + oy) * tW + ox) * 3, part + (size_t)y * rw * 3,
                   (size_t)rw * 3);
        free(part);
    }
    free(pixels);
    pixels = NULL;
    const unsigned char *final = laid;
    int fW = tW, fH = tH;
    if (opt.landscape) {
        turned = malloc((size_t)tW * tH * 3);
        turnClockwise(laid, tW, tH, turned);
        final = turned;
        fW = tH;
        fH = tW;
    }
    stage("layout");

    unsigned long firstSize = 0;
    if (tjCompress2(enc, final, fW, 0, fH, TJPF_RGB, &first, &firstSize, TJSAMP_444, 100,
                    TJFLAG_ACCURATEDCT) != 0)
        goto done;
    stage("encode100");
    if (tjDecompress2(dec, first, firstSize, laid, fW, 0, fH, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0)
        goto done;
    stage("decode100");
    if (tjCompress2(enc, laid, fW, 0, fH, TJPF_RGB, &result, outSize, TJSAMP_444, 85,
                    TJFLAG_ACCURATEDCT) != 0) {
        result = NULL;
        goto done;
    }
    stage("encode85");

done:
    if (first)
        tjFree(first);
    free(pixels);
    free(laid);
    free(turned);
    if (dec)
        tjDestroy(dec);
    if (enc)
        tjDestroy(enc);
    return result;
}

static int run(const char *in, const char *out)
{
    unsigned long size = 0, outSize = 0;
    unsigned char *jpeg = readFile(in, &size);
    if (!jpeg) {
        fprintf(stderr, "cannot read %s\n", in);
        return 1;
    }
    unsigned char *result = optimize(jpeg, size, &outSize);
    free(jpeg);
    if (!result) {
        fprintf(stderr, "cannot process %s\n", in);
        return 1;
    }
    FILE *f = fopen(out, "wb");
    const int ok = f && fwrite(result, 1, outSize, f) == outSize;
    if (f)
        fclose(f);
    tjFree(result);
    if (!ok) {
        fprintf(stderr, "cannot write %s\n", out);
        return 1;
    }
    return 0;
}

static char **batchInputs;
static int batchCount;
static const char *batchDir;
static atomic_int batchNext;
static atomic_int batchFailures;

static void *batchWorker(void *unused)
{
    (void)unused;
    for (int i; (i = atomic_fetch_add(&batchNext, 1)) < batchCount;) {
        char path[4096];
        snprintf(path, sizeof path, "%s/%d.jpg", batchDir, i);
        if (run(batchInputs[i], path) != 0)
            atomic_fetch_add(&batchFailures, 1);
    }
    return NULL;
}

static int usage(void)
{
    fprintf(stderr, "usage: c_pipeline [--contain] [--landscape] [--panel WxH] [--full] IN OUT\n"
                    "       c_pipeline [...] --batch THREADS OUTDIR IN...\n");
    return 2;
}

int main(int argc, char **argv)
{
    int i = 1;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--contain") == 0)
            opt.contain = 1;
        else if (strcmp(argv[i], "--landscape") == 0)
            opt.landscape = 1;
        else if (strcmp(argv[i], "--full") == 0)
            opt.full = 1;
        else if (strcmp(argv[i], "--stages") == 0)
            stages = 1;
        else if (strcmp(argv[i], "--panel") == 0 && i + 1 < argc) {
            if (sscanf(argv[++i], "%dx%d", &opt.panelW, &opt.panelH) != 2)
                return usage();
        } else if (strcmp(argv[i], "--batch") == 0 && i + 2 < argc) {
            const int threads = atoi(argv[i + 1]);
            batchDir = argv[i + 2];
            batchInputs = argv + i + 3;
            batchCount = argc - i - 3;
            if (threads < 1 || threads > 64 || batchCount < 1)
                return usage();
            pthread_t workers[64];
            for (int t = 0; t < threads; ++t)
                pthread_create(&workers[t], NULL, batchWorker, NULL);
            for (int t = 0; t < threads; ++t)
                pthread_join(workers[t], NULL);
            return atomic_load(&batchFailures) ? 1 : 0;
        } else
            return usage();
    }
    if (argc - i != 2)
        return usage();
    return run(argv[i], argv[i + 1]);
}
