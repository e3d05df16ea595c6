/*
 * Puts an event filter on a widget that hands each typed character to a handler and swallows the
 * key when the handler leaves it null. Key presses without text pass by untouched.
 */
#include "widgets/key_press.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include "core/toolkit.h"

namespace {

// Turns key presses into the character a handler sees; Enter arrives as 13.
class KeyPressFilter : public QObject {
public:
    KeyPressFilter(QObject *parent, KeyPressHandler handler) : QObject(parent), m_handler(std::move(handler)) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        QChar key;
        if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
            key = QChar(13);
        else if (!keyEvent->text().isEmpty())
            key = keyEvent->text().at(0);
        else
            return false;
        toolkit().guard([&] { m_handler(key); });
        // True stops the event before the widget gets it.
        return key.isNull();
    }

private:
    KeyPressHandler m_handler;
};

} // namespace

void onKeyPress(QWidget *widget, KeyPressHandler handler)
{
    // The widget becomes the filter's parent and deletes it, so whatever the handler captures must
    // live as long.
    widget->installEventFilter(new KeyPressFilter(widget, std::move(handler)));
}
