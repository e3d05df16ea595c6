#pragma once

#include <memory>

#include <QDialog>
#include <QPointer>

class MainWindow;

namespace Ui {
class LoginDialog;
}

/// The login dialog: decides who is working and as what (an administrator by
/// user name, an employee by employee number), fills the login context and
/// opens the main window. Three failed attempts end the program.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    /// The main window the successful login opened; nullptr before.
    MainWindow *mainWindow() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    /// Starts the count of failed attempts afresh (at each showing).
    void restartAttemptCount();
    /// Enter in a non-empty user-name box moves on to the password box.
    void userNameKeyPressed(QChar &key);
    /// Enter in the password box makes the login attempt.
    void passwordKeyPressed(QChar &key);
    /// 确定: the login attempt.
    void logIn();
    /// 放弃, and closing the dialog in any way: ends the program.
    void endProgram();
    void failedAttempt();
    void openMainWindow();

    std::unique_ptr<Ui::LoginDialog> ui;
    int m_failedAttempts = 0;
    QPointer<MainWindow> m_main;
};
