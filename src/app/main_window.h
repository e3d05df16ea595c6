#pragma once

#include <memory>

#include <QIcon>
#include <QList>
#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;

namespace Ui {
class MainWindow;
}

/// The main window: an MDI frame with the main menu, trimmed to the
/// kind of login. Every other screen is opened from its menu.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    /// `owner` (the login dialog) is a logical owner, not a Qt parent: the
    /// window is a top-level window of its own and goes when its owner goes.
    explicit MainWindow(QWidget *owner);
    ~MainWindow() override;

    QMdiArea *mdiArea() const;
    /// A menu entry by its name (actionUserAccounts, menuReports, actionExit
    /// ...); for a menu, its menu action. nullptr if there is none.
    QAction *entry(const QString &name) const;

    /// The status bar's "待我处理：N 条": the requests waiting at a stage the
    /// user decides; nothing when none waits. Read after the login and after
    /// every decision.
    void showPendingCount();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setUpMenuEntries();
    /// Hides the administrator menus for any login but an administrator's.
    void showMenusOfLogin();
    /// 退出系统, 退出, and closing the window: ends the program, without a
    /// question.
    void endProgram();

    std::unique_ptr<Ui::MainWindow> ui;
    /// The menu's pictures, 16 x 16, by image index.
    QList<QIcon> menuPictures;
    /// Beside the menu hints in the status bar.
    QLabel *pendingCountLabel;
};

// The menu entries of each screen folder's screens, connected by the shell
// (src/app/<folder>_menu.cpp).
void wireAccessEntries(MainWindow &main);
void wireWorkflowEntries(MainWindow &main);
void wireParameterEntries(MainWindow &main);
void wirePersonnelEntries(MainWindow &main);
void wireReportEntries(MainWindow &main);
