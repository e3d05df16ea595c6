#pragma once

class QApplication;

/// Chinese on screen comes from Noto Sans CJK. The Ming and Kai faces that
/// printouts use would otherwise be fontconfig's first choice for Chinese
/// characters in the sans-serif face, and every window would read as print.
void preferScreenFonts(QApplication &app);
