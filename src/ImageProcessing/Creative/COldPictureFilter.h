#pragma once

// Old photo (command 1018, "Старое фото"): the picture in grey, toned brown by three tables, mixed back with
// the source by the age ("Возраст"), then a scratch picture laid over in soft-light mode, one of five mirror
// or turn variants ("Другой вариант" picks another at random). Tileable: the overlay is stretched over the
// whole picture and only clipped to each tile, so tiles join without seams.
//
// Threads: the panel writes the age and replaces the overlay on the GUI thread while previews and tiles run
// on workers: the age is atomic, the overlay is replaced and drawn only under its mutex, and the tables are
// written once, under a lock, before the first effect.

#include <QFile>
#include <QImage>
#include <QMutex>

#include <atomic>
#include <memory>
#include <vector>

#include "Creative/CDesaturateFilter.h"
#include "Filters/CQAbstractImageFilter.h"

class COldPictureFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    COldPictureFilter(QLM::CMD_IDS id, QObject* pParent);
    ~COldPictureFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // The effect over the whole preview picture, the overlay stretched over it.
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override { return true; }
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }

    // ---- For tests ----
    int age() const { return m_nAge.load(); }
    int variant() const;
    QImage overlay() const;
    // Entry i of the red, green and blue tables (after a prepare).
    QRgb toned(int i) const;
    // The shared scratch picture is read from strPath at the next choice (empty: the resource again).
    static void setScratchSourceForTest(const QString& strPath);

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    void _chooseVariant();
    void _applyEffect(QImage* pSource, QImage* pDestination, QRect rect);
    void _buildTables();

    std::vector<int> m_vecRed;
    std::vector<int> m_vecGreen;
    std::vector<int> m_vecBlue;
    std::atomic<bool> m_bTables{false};
    QMutex m_oTableLock;
    CDesaturateFilter m_oDesaturate;
    std::unique_ptr<QFile> m_pUIFile;
    std::atomic<int> m_nAge{100};
    QImage m_oOverlay;
    mutable QMutex m_oOverlayMutex;
    int m_nVariant = -1;
};
