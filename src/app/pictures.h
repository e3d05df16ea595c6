#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The pictures of the login dialog and the main menu are drawn in code, so
// the program needs no image files or image plug-ins for them.

/// The main menu's image list: 16 pictures of 16 x 16 pixels, by index.
QList<QIcon> drawMenuPictures();
/// The picture beside the login dialog's heading: two keys on a ring.
QPixmap drawLoginPicture(int size);
