#pragma once

// The line that the browser, the import window and the upload windows show under a list of pictures:
// what is selected and how much room it takes on disk. GUI thread: it reads every picture's metadata,
// which loads the picture's fields on first use.

#include <QList>
#include <QString>

#include "Items/CImageItem.h"

// One picture: its file name (escaped for a rich-text label) followed by ", "; several: "Выбрано 3
// фотографии, " and the like. The size is the files' summed size as g_sizeToString writes it; a size the
// catalogue does not hold as a number counts 0. An empty list leaves both texts as they are.
void g_describeSelection(const QList<ImageItemContainer>& lstImages, QString& strText, QString& strSize);
