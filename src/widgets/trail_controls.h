#pragma once

#include <initializer_list>

#include <QDate>

class Connection;
class QDateEdit;
class QLabel;
struct ChainedTrail;

// The controls the two trail screens (审批记录, 设置记录) share: the day
// boxes of their filters and the check of their chain.

/// Makes each box open on its lowest date, which the box shows as "不限".
void startDayBoxesUnlimited(std::initializer_list<QDateEdit *> boxes);

/// The day a filter box limits to; no date while it reads "不限".
QDate chosenDay(const QDateEdit &box);

/// Walks the trail's chain, saying so in the label first (the walk reads the
/// whole trail), then shows whether the chain is whole.
void showChainState(QLabel &label, Connection &connection, const ChainedTrail &trail);
