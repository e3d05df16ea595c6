/*
 * Treats a date box standing on its minimum as no limit, and reports a chain check in a label.
 */
#include "widgets/trail_controls.h"

#include <QDateEdit>
#include <QLabel>

#include "core/trail_chain.h"

void startDayBoxesUnlimited(std::initializer_list<QDateEdit *> boxes)
{
    for (QDateEdit *day : boxes) {
        day->setMinimumDate(QDate(2000, 1, 1));
        day->setDate(day->minimumDate());
    }
}

QDate chosenDay(const QDateEdit &box) { return box.date() == box.minimumDate() ? QDate() : box.date(); }

void showChainState(QLabel &label, Connection &connection, const ChainedTrail &trail)
{
    label.setText(QStringLiteral("正在校验记录链……"));
    // Paints at once, as the check below holds up the event loop.
    label.repaint();
    label.setText(chainStateText(connection, trail));
}
