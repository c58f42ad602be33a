/*
 * Goes once through the widgets below a root and gives each the behaviour that its dynamic
 * properties ask for, such as a help connection, a check group, a settings binding, a cue banner
 * or a focus jump. The widget list is taken first, parents before children; then all steps run on
 * one widget before the next. Widgets with the same group number meet through hashes that live for
 * one call, while the groups made for them belong to the root. The root itself is not tuned.
 */
#include "CGUIControls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QDebug>
#include <QHash>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>

#include "CCmdManager.h"
#include "CGuiTools.h"
#include "CLayoutChange.h"
#include "Settings/CSettings.h"
#include "tools/CConnectionsCatcher.h"
#include "tools/CLogger.h"

namespace
{
// Every widget below root, a child before its own children, siblings in creation order.
void collectPreOrder(QWidget* pParent, QList<QWidget*>& listWidgets)
{
    // Only widget children are followed, so a widget below a plain QObject is not reached, while
    // child dialogs are.
    for (QObject* pChild : pParent->children())
        if (auto* pw = qobject_cast<QWidget*>(pChild))
        {
            listWidgets << pw;
            collectPreOrder(pw, listWidgets);
        }
}

// The first widget of that name below root, depth first.
QWidget* findByName(QWidget* pRoot, const QString& strName)
{
    // The root itself is not compared. A match deep inside the first child wins over a direct
    // child that comes later.
    for (QObject* pChild : pRoot->children())
        if (auto* pw = qobject_cast<QWidget*>(pChild))
        {
            if (pw->objectName() == strName)
                return pw;
            if (QWidget* pFound = findByName(pw, strName))
                return pFound;
        }
    return nullptr;
}

bool isTrue(QWidget* pw, const char* szName)
{
    const QVariant val = pw->property(szName);
    return val.isValid() && val.toBool();
}

// Turns points into pixels at 96 per inch: 9 points give 12, 10 give 13. Sizes from 7 to just
// below 9 become 11. A font already sized in pixels reports -1 points and takes the error branch,
// so the mark set at the end is needed: it keeps a second run away from a font changed here.
void fixFont(QWidget* pw)
{
    QFont font = pw->font();
    const double dPoints = font.pointSizeF();
    int nPixels = qRound(dPoints * 96 / 72);
    const int nWhole = static_cast<int>(dPoints);
    if (nWhole == 8 || nWhole == 7)
        nPixels = 11;
    if (nPixels > 0)
    {
        font.setPixelSize(nPixels);
        pw->setFont(font);
    }
    else
    {
        if (g_bLogging)
            qDebug() << "fixFont error:" << pw;
        ASSERT(0);
    }
    pw->setProperty("___g_fix_font_fixed", true);
}
} // namespace

// Only the font step marks its work; a second call for the same root makes groups and helpers
// anew.
void g_gui_tuneChilds(QWidget* root, const CSettings::SETTING_ID id)
{
    if (!root)
    {
        ASSERT(0);
        return;
    }
    QHash<int, QButtonGroup*> hashExclusive;
    QHash<int, CDeps_OneChecked*> hashOneChecked;
    QHash<int, CDeps_OneShow_OneDisabled*> hashOneDisabled;

    // Taken once: the widgets that the steps below make are not visited.
    QList<QWidget*> listWidgets;
    collectPreOrder(root, listWidgets);
    for (QWidget* pwCurrent : std::as_const(listWidgets))
    {
        const QVariant valHelp = pwCurrent->property("help");
        // Connected by name, so a widget with a help text must have a clicked() signal.
        if (valHelp.metaType().id() == QMetaType::QString && !valHelp.toString().isEmpty())
            VERIFY(g_connect(pwCurrent, SIGNAL(clicked()), &(CCmdManager::getInstance()), SLOT(slot_runHelp())));

        // calendarWidget() is null unless the calendar popup is switched on.
        if (auto* pDateEdit = qobject_cast<QDateTimeEdit*>(pwCurrent))
            if (QCalendarWidget* pCalendar = pDateEdit->calendarWidget())
                pCalendar->setFirstDayOfWeek(Qt::Monday);

        if (isTrue(pwCurrent, "fixFont") && !isTrue(pwCurrent, "___g_fix_font_fixed"))
            fixFont(pwCurrent);

        const QVariant valGroup = pwCurrent->property("checkGroup");
        if (valGroup.isValid())
            if (auto* pButton = qobject_cast<QAbstractButton*>(pwCurrent))
            {
                // The number picks the kind of group: 5 joins a CDeps_OneChecked, 1005 a
                // QButtonGroup, which is exclusive by default. Text that is no number counts as 0.
                const int n = valGroup.toInt();
                if (n < 1000)
                {
                    // The reference is the hash's own slot, null at first, so the assignment below
                    // also registers the new object.
                    CDeps_OneChecked*& pDeps = hashOneChecked[n];
                    if (!pDeps)
                        pDeps = new CDeps_OneChecked(root);
                    pDeps->addButton(pButton);
                }
                else
                {
                    QButtonGroup*& pGroup = hashExclusive[n];
                    if (!pGroup)
                        pGroup = new QButtonGroup(root);
                    pGroup->addButton(pButton);
                }
            }

        const QVariant valOneDisabled = pwCurrent->property("oneDisabled");
        if (valOneDisabled.isValid())
        {
            CDeps_OneShow_OneDisabled*& pDeps = hashOneDisabled[valOneDisabled.toInt()];
            if (!pDeps)
                pDeps = new CDeps_OneShow_OneDisabled(root);
            pDeps->addWidget(pwCurrent);
        }

        if (isTrue(pwCurrent, "hidden"))
            pwCurrent->setVisible(false);

        const QVariant valSetting = pwCurrent->property("settingName");
        if (valSetting.isValid())
        {
            if (id == 0)
                ASSERT(0);
            else
            {
                CSettings::SETTING_ID group = id;
                const QString strKey = valSetting.toString();
                // Any case of the prefix counts, and the key goes on as spelled. A widget with
                // this prefix that is no checkable push button asserts and is then bound in the
                // window's own group.
                if (strKey.startsWith(QStringLiteral("hint_"), Qt::CaseInsensitive))
                {
                    // The hint switches live in a group of their own, whatever window shows them.
                    auto* pPush = qobject_cast<QPushButton*>(pwCurrent);
                    if (pPush && pPush->isCheckable())
                        group = CSettings::SETTING_HINTS;
                    else
                        ASSERT(0);
                }
                CSettings::getInstance().bindControl(group, strKey, pwCurrent);
            }
        }

        if (isTrue(pwCurrent, "layoutChange"))
            CLayoutWidgetItem::applyMargins(pwCurrent);

        if (isTrue(pwCurrent, "stackedTransparent"))
        {
            if (auto* pStacked = qobject_cast<QStackedLayout*>(pwCurrent->layout()))
                pStacked->setStackingMode(QStackedLayout::StackAll);
            else
                ASSERT(0);
        }

        const QVariant valCue = pwCurrent->property("cueBanner");
        if (valCue.isValid())
        {
            auto* pEdit = qobject_cast<QLineEdit*>(pwCurrent);
            if (!pEdit)
                ASSERT(0);
            else
            {
                QRect rcMargins(0, 0, 0, 0);
                bool bMake = true;
                const QVariant valMargins = pwCurrent->property("cueBannerMargins");
                if (valMargins.isValid())
                {
                    // Empty parts are dropped, so "2,,4,3" has three parts and gets no banner. A
                    // part that is no number becomes 0.
                    const QStringList listParts = valMargins.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
                    if (listParts.size() == 4)
                    {
                        // Left and top must come before width and height, because setLeft moves
                        // the left edge alone and so alters the width. From "2,1,4,3" setLeft(2)
                        // leaves a width of -2, which setWidth(4) then puts right.
                        rcMargins.setLeft(listParts[0].trimmed().toInt(nullptr, 10));
                        rcMargins.setTop(listParts[1].trimmed().toInt(nullptr, 10));
                        // Right and bottom travel in the width and height.
                        rcMargins.setWidth(listParts[2].trimmed().toInt(nullptr, 10));
                        rcMargins.setHeight(listParts[3].trimmed().toInt(nullptr, 10));
                    }
                    else
                    {
                        ASSERT(0);
                        bMake = false;
                    }
                }
                if (bMake)
                    new CCueBanner(pEdit, rcMargins);
            }
        }

        const QVariant valJump = pwCurrent->property("focusJumpTo");
        if (valJump.isValid())
        {
            // The search covers the whole window, so the target may lie outside the root.
            QWidget* pTarget = findByName(pwCurrent->window(), valJump.toString());
            if (pTarget)
                new GUITOOLS::CFocusJumper(pwCurrent, pTarget);
            else
                ASSERT(0);
        }

        if (isTrue(pwCurrent, "transparentForMouse"))
            pwCurrent->setAttribute(Qt::WA_TransparentForMouseEvents, true);

        // Needs no property, and also reaches the scroll bars inside scroll areas, as they are
        // child widgets too.
        if (qobject_cast<QScrollBar*>(pwCurrent))
            new CMouseReleaseUpdater(pwCurrent);

        if (isTrue(pwCurrent, "labelElideFade"))
            new GUITOOLS::CLabelFaderHelper(pwCurrent);
    }
}
