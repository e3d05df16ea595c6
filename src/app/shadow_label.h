#pragma once

#include <QLabel>

/// A label whose text is drawn in its foreground colour over a black copy
/// shifted two pixels right and down (the login dialog's heading).
class ShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit ShadowLabel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
