#pragma once

// Grain (command 1017, shown with the base name "фильтр"): a morphological opening of blue, green and red
// (two erosions, then two dilations with the 3 x 3 cross) of each tile of the destination, in place: light
// details up to four pixels wide vanish and the picture turns blotchy; alpha is kept. No panel; applied at
// once, tile by tile. It reads the destination, never the source: a tile's one-pixel margin reads tiles
// already done, so near the tile lines the result may differ from one whole-picture call.

#include <QMutex>

#include <atomic>

#include <opencv2/core.hpp>

#include "Filters/CQAbstractImageFilter.h"

class CGranularityFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    CGranularityFilter(QLM::CMD_IDS id, QObject* pParent);
    ~CGranularityFilter() override;

    bool hasGUI() override { return false; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    // 1 before any prepare, 9 for a destination that is not 4 x 8 bits; dst untouched then.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    // Makes the structuring element once; the picture is not used.
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override { return nullptr; }
    bool changeParam(QString strName, QVariant value) override { return false; }
    QObject* getQObject() override { return this; }

    // The element of the opening (after a prepare): 3 x 3, anchored in its centre.
    cv::Mat element() const;

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload) {}

private:
    // Written once, under the lock, before the flag is raised; read without a lock after.
    cv::Mat m_oElement;
    std::atomic<bool> m_bElement{false};
    mutable QMutex m_oLock;
};
