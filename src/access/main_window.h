#pragma once

#include <QMainWindow>

class QMdiArea;
class QMenu;
class QAction;

/// The main window: an MDI frame with the main menu MainMenu1, trimmed to the
/// kind of login.
class TFrm_main : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrm_main(QWidget *owner);

    QMdiArea *mdiArea() const { return m_frame; }
    /// A menu entry by its name (N2, N_zwwh, N20 ...); nullptr if there is none.
    QAction *entry(const QString &name) const;

private:
    QMdiArea *m_frame;
};

// Each subsystem connects the menu entries of its screens here; implemented
// in the subsystem's own folder (menu_entries.cpp).
void wireAccessEntries(TFrm_main &main);
void wireWorkflowEntries(TFrm_main &main);
void wireParameterEntries(TFrm_main &main);
void wirePersonnelEntries(TFrm_main &main);
void wireReportEntries(TFrm_main &main);
