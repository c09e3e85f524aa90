/*
 * Shows a transfer's text and percentage beside a Cancel button, and leaves the transfer itself to
 * its owner. The owner calls reset() before each transfer, feeds setProgress() while it runs and
 * listens for cancelRequested(). The bar's value is the only record of the percentage.
 */
#include "transfer_progress.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace quillora {

TransferProgress::TransferProgress(const QString &accessibleName, QWidget *parent)
    : QWidget(parent)
    , m_text(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
{
    m_text->setObjectName(u"transferProgressText"_s);
    AppTheme::followText(m_text, 12, &ThemeColors::textSecondary);
    m_text->setWordWrap(true);

    m_bar->setObjectName(u"transferProgressBar"_s);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setAccessibleName(accessibleName);
    m_bar->setFixedHeight(4);

    m_cancel->setObjectName(u"transferCancelButton"_s);
    m_cancel->setProperty("variant", u"text"_s);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setAccessibleName(tr("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Disabled before the signal goes out, so one transfer gets at most one request, and a
        // slot that calls reset() leaves the button enabled.
        m_cancel->setEnabled(false);
        Q_EMIT cancelRequested();
    });

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_text);
    column->addWidget(m_bar);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addLayout(column, 1);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
}

TransferProgress::~TransferProgress() = default;

void TransferProgress::setProgress(double ratio, const QString &text)
{
    // Rounds down, so 0.999 shows 99 and the bar is full only at a ratio of 1; ratios outside 0 to
    // 1 are pulled to the nearer end.
    const int percent = int(std::floor(std::clamp(ratio, 0.0, 1.0) * 100.0));
    m_bar->setValue(percent);
    m_text->setText(text);
    m_bar->setAccessibleDescription(text);
}

void TransferProgress::reset()
{
    // setProgress() does not enable Cancel again; only this does.
    m_cancel->setEnabled(true);
    m_bar->setValue(0);
    m_text->clear();
}

QString TransferProgress::text() const
{
    return m_text->text();
}

int TransferProgress::percent() const
{
    return m_bar->value();
}

} // namespace quillora
