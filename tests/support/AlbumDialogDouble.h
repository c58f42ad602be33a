#pragma once

// An album dialog that answers what the test set: its result and the album's name, date, place and tags.
// Installed through the provider's album-dialog factories.

#include <QString>
#include <QStringList>

#include "Provider/IImportSettingsWindow.h"

namespace tz::test
{
class CAlbumDialogDouble : public IImportSettingsWindow
{
public:
    int nResult = c_nAccepted;
    QString strName;
    qint64 nDate = 0;
    QString strPlace;
    QStringList lstTags;

    int exec() override { return nResult; }
    QString albumName() const override { return strName; }
    qint64 date() const override { return nDate; }
    QString place() const override { return strPlace; }
    QStringList tags() const override { return lstTags; }
};
} // namespace tz::test
