#include "widgets/screen_font.h"

#include <QApplication>
#include <QFont>

void preferScreenFonts(QApplication &app)
{
    // The desktop's face stays first for Latin text; characters it lacks come
    // from the next family before any fallback of fontconfig's.
    QFont font = app.font();
    font.setFamilies({font.family(), QStringLiteral("Noto Sans CJK SC")});
    app.setFont(font);
}
