#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

#include "core/dataset.h"

class MainWindow;

namespace Ui {
class Frm_dl;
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

    /// Starts the count of failed attempts afresh.
    void FormShow();
    /// Closing the dialog in any way ends the program.
    void FormClose();
    /// Enter in a non-empty user-name box moves on to the password box.
    void Edit1KeyPress(QChar &key);
    /// Enter in the password box makes the login attempt.
    void Edit2KeyPress(QChar &key);
    /// 确定: the login attempt.
    void Button1Click();
    /// 放弃: ends the program.
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void failedAttempt();
    void openMainWindow();

    std::unique_ptr<Ui::Frm_dl> ui;
    DataSet query1;
    int m_failedAttempts = 0;
    QPointer<MainWindow> m_main;
};
