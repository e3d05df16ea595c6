#pragma once

class QCoreApplication;

/// Installs Qt's own zh_CN translation, so standard dialogs read Chinese.
void installChineseTranslation(QCoreApplication &app);
