#include "widgets/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

const QScreen &screenOf(const QWidget &window)
{
    const QScreen *screen = window.screen();
    return screen ? *screen : *QGuiApplication::primaryScreen();
}

// The window manager reports the frame only after it has taken the shown
// window, which the window learns as a move (it is put inside its frame);
// offscreen the frame is known as soon as the window shows.
class FrameFitter : public QObject {
public:
    FrameFitter(QWidget &window, const QRect &outer) : QObject(&window), m_window(window), m_outer(outer)
    {
        window.installEventFilter(this);
    }

    /// Fits the client into the frame once the frame is known, then goes.
    void fitWhenFramed()
    {
        const QSize frame = m_window.frameGeometry().size() - m_window.size();
        if (frame.isNull())
            return;
        m_window.removeEventFilter(this);
        m_window.resize(m_outer.size() - frame);
        m_window.move(m_outer.topLeft());
        deleteLater();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize)
            fitWhenFramed();
        return false;
    }

private:
    QWidget &m_window;
    const QRect m_outer;
};

} // namespace

QRect centredIn(const QRect &area, const QSize &size)
{
    QRect placed(QPoint(), size);
    placed.moveCenter(area.center());
    return placed;
}

QRect availableScreenArea(const QWidget &window) { return screenOf(window).availableGeometry(); }

QRect availableDesktopArea(const QWidget &window) { return screenOf(window).availableVirtualGeometry(); }

void centreOnScreen(QWidget &window)
{
    window.move(centredIn(availableScreenArea(window), window.size()).topLeft());
}

void setOuterGeometry(QWidget &window, const QRect &outer)
{
    // A top-level window's move places its frame; the client follows inside.
    window.resize(outer.size());
    window.move(outer.topLeft());
    auto *fitter = new FrameFitter(window, outer);
    if (window.isVisible())
        fitter->fitWhenFramed();
}
