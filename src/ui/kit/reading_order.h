#pragma once

#include <QList>

class QWidget;

namespace quillora {

/// The keyboard's Tab order through `sections` (widgets of one screen, in the order a person
/// reads them), and inside each section from top to bottom and, along a row, left to right,
/// whatever order their controls were made in (tabs and rows are made afresh as lists change).
/// Moves the focus to the next (or previous) control from the one that has it, round at the
/// ends; false when the focus is in none of the sections.
bool focusInReadingOrder(const QList<QWidget *> &sections, bool next);

/// The controls Tab reaches in `sections`, in that order.
QList<QWidget *> readingOrder(const QList<QWidget *> &sections);

} // namespace quillora
