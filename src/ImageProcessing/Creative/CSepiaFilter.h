#pragma once

// Sepia (command 1015, "Сепия"): each tile's grey toned brown by the tonal engine with a fixed warm balance
// and automatic levels from the whole picture's statistics, mixed 60 to 40 with the plain grey. No panel;
// applied at once, tile by tile; two work bitmaps of the tile's size per call.

#include "Creative/CDesaturateFilter.h"
#include "Filters/CQAbstractImageFilter.h"
#include "ImageCorrection/CImageCorrection.h"

class CSepiaFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CSepiaFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CSepiaFilter() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // The grey table and the engine's statistics of the whole picture.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    // One channel of the mix: qRound(0.6 x toned + 0.4 x grey), bounded to 0..255.
    static int mix(int nToned, int nGrey);
    // mix for bytes in integers, as the tiles use it: 0.6 t + 0.4 g = (6 t + 4 g) / 10, whose numerator is
    // even, so never a half; rounding is adding 5 before the division, and the result stays within 0..255.
    static quint32 mixBytes(quint32 nToned, quint32 nGrey) { return (6 * nToned + 4 * nGrey + 5) / 10; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    CDesaturateFilter m_oDesaturate;
    // Its values never change after construction; prepare runs before the tiles, which only read it.
    CImageCorrection m_oToning{false};
};
