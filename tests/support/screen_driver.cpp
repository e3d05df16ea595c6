#include "support/screen_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <QTest>

void reportMissingControl(const QString &name)
{
    QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
}

void clickCell(QAbstractItemView *view, int row, int column)
{
    const QModelIndex cell = view->model()->index(row, column);
    QVERIFY2(cell.isValid(), qPrintable(QStringLiteral("no cell %1,%2").arg(row).arg(column)));
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

void chooseEntry(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QAbstractItemView *list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    // A list that opens over its box takes a release within a double click's
    // time for the end of the opening click, not for a choice.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(index, 0)).center());
    QTRY_VERIFY(!list->window()->isVisible());
}

void dragColumnEdge(QTableView *view, int column, int by)
{
    QHeaderView *header = view->horizontalHeader();
    QWidget *titles = header->viewport();
    const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
    const QPoint from(edge, header->height() / 2);
    const QPoint to = from + QPoint(by, 0);
    QTest::mousePress(titles, Qt::LeftButton, {}, from);
    // A move with the button held, which the header takes as the drag.
    QMouseEvent move(QEvent::MouseMove, to, titles->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(titles, &move);
    QTest::mouseRelease(titles, Qt::LeftButton, {}, to);
}
