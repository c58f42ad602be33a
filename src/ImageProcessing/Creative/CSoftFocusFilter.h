#pragma once

// Soft focus (command 1026, "Мягкий фокус", mode 0) and black-and-white focus (command 1027, "Черно-белый
// фокус", mode 1): a circle around the point the user clicks on the editor's view stays sharp, the rest
// becomes a background (the picture strongly blurred, or in grey), joined through a radial-gradient mask
// whose sharp share the "Резкость перехода" slider sets. The strong blur is made once per picture on a
// quarter-size copy; previews and tiles only draw the mask and composite. A cross marks the focus point on
// the view at any zoom, and serves as the mouse cursor there.
//
// Threads: the panel, the mouse and the paint events on the GUI thread write the focus point and the
// slider values under the parameter lock; prepare (a worker) copies them at its entry, computes the
// geometry and the blur and hands them to filter and makePreview under the work lock, so a click during
// an apply never moves the circle between two tiles.

#include <QFile>
#include <QImage>
#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QRadialGradient>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVariant>

#include <memory>

#include "Creative/CDesaturateFilter.h"
#include "Creative/CreativeFilter.h"
#include "Filters/CQAbstractImageFilter.h"

class QDoubleSpinBox;
class QGraphicsSceneMouseEvent;
class QPainter;
class QSlider;
class QWidget;

class CSoftFocusFilter : public CQAbstractImageFilter
{
    Q_OBJECT

public:
    // What the GUI thread writes and the worker copies at prepare.
    struct SParams
    {
        // The focus point in picture pixels, and as fractions of the picture's width and height (the
        // lasting form: every preparation recomputes the first from it).
        QPointF ptCenter{0, 0};
        QPointF ptRelCenter{0.5, 0.5};
        // The focus radius as a share of the shorter side, and the share of the radius that stays sharp.
        double dSharp = 0.5;
        double dSoft = 0.0;
        // The radius in picture pixels and the picture's size, of the last preparation (or of setupGUI).
        double dRadius = 0.0;
        QSize szImage{-1, -1};
    };
    // What a preparation leaves for filter and makePreview.
    struct SWork
    {
        QPointF ptCenter{0, 0};
        double dRadius = 0.0;
        QRadialGradient oGradient;
        // The blurred quarter-size picture (colour mode), the item index it was made for, its scale.
        QImage imgSoft;
        int iPreparedIndex = -1;
        double dSoftScale = 1.0;
        // Blurs made by this object, for tests.
        int nBlurs = 0;
    };

    CSoftFocusFilter(int nMode, QLM::CMD_IDS id, QObject* pParent);
    ~CSoftFocusFilter() override;

    bool hasGUI() override { return true; }
    bool isTileable() override { return true; }
    bool changesGeometry() override { return false; }
    QString name() override;
    QLM::RESULTS filter(CFIBitmap* pSource, CFIBitmap* pDestination, QRect rect) override;
    void makePreview(QImage* pSource, QImage* pDestination, QRectF rect) override;
    int prepare(CFIBitmap* pPicture) override;
    void finish(CFIBitmap* pResult) override {}
    QIODevice* uiFile() override;
    bool setupGUI() override;
    void setGUISettings(QObject* pControl) override;
    bool changeParam(QString strName, QVariant value) override;
    QObject* getQObject() override { return this; }
    void setQWidget(QWidget* pPanel) override;

    // The three stops of the mask's gradient: opaque to t = qBound(0, soft, 0.999), transparent at 1.
    static QRadialGradient focusGradient(const QPointF& ptCenter, double dRadius, double dSoft);

    // ---- State, for tests ----
    int mode() const { return m_iMode; }
    SParams params() const { return m_oParams.copy(); }
    SWork work() const;
    bool greyPrepared() const { return m_oDesaturate.isPrepared(); }
    QImage marker() const { return m_imgMarker; }

signals:
    void signal_Progress(qreal);
    void signal_WantSetupControll(QString);
    void signal_RemoteCommand(QLM::CMD_REMOTE_IDS, QVariant);
    // Declared for the panel's double spin boxes; never emitted.
    void signal_ChangeSharp(double);
    void signal_ChangeSoft(double);

public slots:
    void slot_RemoteEvent(QLM::REMOTE_EVENTS id, QVariant payload);

private slots:
    // Kept for the double spin boxes the forms were once to hold; nothing connects them.
    void slot_SliderSharp(int nValue);
    void slot_SpinSharp(double dValue);
    void slot_ChangeSharp(double dValue);
    void slot_SliderSoft(int nValue);
    void slot_SpinSoft(double dValue);
    void slot_ChangeSoft(double dValue);

private:
    // The composition of rect of dst (its own pixels), which shows frame of the picture (picture pixels).
    void render(const QImage& src, QImage& dst, const QRect& rect, const QRectF& frame, const SWork& work);
    void onPaint(QPainter* pPainter);
    void onMousePress(QGraphicsSceneMouseEvent* pEvent);
    void onMouseMove(QGraphicsSceneMouseEvent* pEvent);
    void onMouseRelease(QGraphicsSceneMouseEvent* pEvent);
    static void mirror(QSlider* pSlider, QDoubleSpinBox* pSpin, double dValue);

    const int m_iMode;
    std::unique_ptr<QFile> m_pUiFile;
    QPointer<QSlider> m_pSlSharp;
    QPointer<QDoubleSpinBox> m_pSpSharp;
    QPointer<QSlider> m_pSlSoft;
    QPointer<QDoubleSpinBox> m_pSpSoft;
    QPointer<QWidget> m_pWidget;
    TGuardedParams<SParams> m_oParams;
    CDesaturateFilter m_oDesaturate;
    // Written by prepare, read by filter and makePreview; the lock also keeps two preparations apart.
    mutable QMutex m_oWorkLock;
    SWork m_oWork;
    const QImage m_imgMarker;
};
