#pragma once

// The one background thread that completes the import list while the import window shows it: date taken,
// camera model, pixel size, preview and the already-catalogued mark, one record at a time. Made and ended
// by the content provider only (importListImages starts it, stopImportUpdater and a later listing end it).

#include <QThread>

class CImportUpdater : public QThread
{
    Q_OBJECT

public:
    explicit CImportUpdater(QObject* pParent = nullptr);
    ~CImportUpdater() override;

protected:
    void run() override;
};
