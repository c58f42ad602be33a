#pragma once

// Frames (command 1023, "Рамки"): thirteen decorative frames, some in colour variants. The picture is
// shrunk just enough to cover the frame's window, centred on it and cut to it, and the frame picture is
// laid over the whole picture, turned by 90° clockwise for a portrait picture (all but "Альбом-2"). The
// list shows the user's first picture inside each frame. Unlike the textures filter, from which it takes
// the panel bookkeeping, it computes a real preview at every control change.
//
// Threads: the panel, the list and the icons run on the GUI thread, which publishes the chosen frame,
// variant and colour under a small lock; makePreview and filter (on workers) compose from a copy, and the
// preview's composition cache is read and written under its own lock.

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <atomic>

#include "Creative/CTexturizeFilter.h"

class QLabel;
class QPushButton;

class CFrameMaker : public CTexturizeFilter
{
    Q_OBJECT

public:
    static constexpr int c_nFrames = 14;
    static constexpr int c_nButtons = 10;

    // Where the picture goes for one frame: whether the frame is turned, its window after turning, the
    // window in picture pixels (a, b, c, d), the shrink s and the rectangle the picture is drawn into.
    struct SPlacement
    {
        bool bValid = false;
        bool bTurn = false;
        QRect rcWindow;
        QRect rcClip;
        double dScale = 1;
        QRectF rcPicture;
    };

    CFrameMaker(QLM::CMD_IDS id, QObject* pParent);
    ~CFrameMaker() override;

    bool hasChanges() override;
    QString name() override;
    // The picture in its frame, composed again at full size; a plain copy without a frame, at transparency
    // 100 or when the frame picture does not load. Always REZ_OK for bitmaps that are there.
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override { return 0; }
    // Decided: nothing is stored (the textures filter's remembered pattern stays as it was).
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool changeParam(QString strName, QVariant value) override;
    void setQWidget(QWidget* pPanel) override;

    // The geometry of the composition rule for a picture and a frame picture of those sizes; bIcon adds the
    // icons' extra condition for turning. Invalid for an empty frame or a window that shrinks to nothing.
    static SPlacement placement(const QSize& picture, const QSize& frame, const QRect& window, bool bRotatable,
                                bool bIcon);
    // ":/frames/<frame>[_<variant>].png"
    static QString framePath(int iFrame, int iVariant);
    static int variantCount(int iFrame);
    static QString variantColor(int iFrame, int iVariant);
    static QRect frameWindow(int iFrame);

    // ---- State, for tests ----
    int variant() const { return m_variant; }
    QImage framed() const;
    QImage thumb() const { return m_thumb; }
    QList<QPixmap> icons() const { return m_pictures; }
    // How many times a preview composition was made (not reused).
    int compositions() const { return m_nCompositions.load(); }

public slots:
    void slot_frameChanged(int iRow);

protected:
    void fillLists() override;
    void onPaint(QPainter*) override {}
    // A row's 100 x 100 icon: the first picture's thumbnail in the frame; the bare thumbnail for frame 0 or a
    // frame picture that does not load; null while no thumbnail is cached.
    QPixmap makeFrameIcon(int iFrame, int iVariant);

private:
    struct SChoice
    {
        int iFrame = 0;
        int iVariant = 0;
        QColor color;
    };
    struct SComposition
    {
        QImage framed;
        int iLastIndex = -1;
        int iLastVariant = -1;
        QColor lastColor;
        QSize szLast;
        QRectF rcLast;
    };

    // Draws the composition of picture in the chosen frame over pPainter's device, the picture's size;
    // false (logged) when the frame picture does not load.
    static bool compose(QPainter* pPainter, const QImage& picture, const SChoice& choice);
    void publish();

    int m_variant = 0;
    QImage m_thumb;
    QVector<QPointer<QPushButton>> m_arrColorButtons;
    QPointer<QLabel> m_pLabel;
    TGuardedParams<SChoice> m_oChoice;
    TGuardedParams<SComposition> m_oComposition;
    std::atomic<int> m_nCompositions{0};
};
