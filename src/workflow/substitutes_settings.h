#pragma once

#include <memory>

#include <QDialog>
#include <QList>

#include "core/substitutes.h"

namespace Ui {
class dlsz;
}

/// 代理设置: who decides for an absent employee, from which day to which.
/// An employee names a substitute for himself and ends his own
/// substitutions early; an administrator sees and sets them for anyone. The
/// list shows the substitutions the user is part of (an administrator's:
/// all), newest first, with who set each and when.
class SubstitutesSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubstitutesSettingsDialog(QWidget *parent = nullptr);
    ~SubstitutesSettingsDialog() override;

private:
    void readSubstitutionsAtShowing();
    void readSubstitutions();
    void storeSubstitution();
    void endChosenSubstitution();
    void showChosenState();

    std::unique_ptr<Ui::dlsz> ui;
    QList<Substitution> m_substitutions;
    bool m_available = false;
};
