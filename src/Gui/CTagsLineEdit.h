#pragma once

// The one-line edit in which tags are typed and shown as chips: each finished tag is a small rounded label
// (CTagObject) laid exactly over the part of the edit's own text that spells it, padded "  name  ", one
// space between chips and the tag being typed last. Keys treat a chip as one unit; completion, in-place
// editing of a chip (CTagObjectEdit), tags chosen outside (CTagLabel) and drops of "text/kolvant-tag" add
// chips. The add-tags dialog, the import windows and the properties frame place it on their forms.
// GUI thread only.

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCompleter;

// One chip: a padded name and its character range in the edit's text.
class CTagObject : public QWidget
{
    Q_OBJECT

public:
    explicit CTagObject(QWidget* pParent);

    // Stores "  name  " and fixes the size to that text's bounding rectangle; an empty name is refused.
    void setTagName(const QString& strName);
    // The smaller value is the start.
    void setRange(int a, int b);
    int start() const { return m_iStart; }
    int end() const { return m_iEnd; }
    const QString& tagName() const { return m_strName; }

signals:
    void signal_Clicked();
    void signal_doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;

private:
    QString m_strName;
    int m_iStart = -1;
    int m_iEnd = -1;
};

// The in-place editor of one chip: only Return keeps its edit; Escape and a click elsewhere give the old
// name back.
class CTagObjectEdit : public QLineEdit
{
    Q_OBJECT

public:
    CTagObjectEdit(int nIndex, QWidget* pParent);
    int index() const { return m_iIndex; }

signals:
    void signal_TagChanged(QString strText);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;

private:
    int m_iIndex;
    bool m_bRevert = true;
};

class CTagsLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit CTagsLineEdit(QWidget* pParent = nullptr);

    // One more chip after the last; false for an empty name or a duplicate (case-sensitive). The text is the
    // caller's to write.
    bool addTag(const QString& strName);
    void removeTag(int nIndex);
    // The chips' names in order.
    QStringList tags() const;
    // Replaces all chips unless the edit has the focus and bForce is false; the cursor ends at 0.
    void setTags(const QStringList& tags, bool bForce, int nCursorTag);
    // Turns the pending text into a chip.
    void commitText();
    void setTagsCompleteList(const QStringList& words);

    const QList<CTagObject*>& tagObjects() const { return m_arrTags; }

signals:
    void signal_TagsChanged(QStringList tags);

public slots:
    void slot_PositionEditChanded(int nOld, int nNew);
    void slot_TagClicked();
    void slot_TagEdited();
    void slot_TagChanged(QString strText);
    void slot_AddTagFromOut(QString strName);

private slots:
    void slot_CompleterActivated(const QString& strName);

protected:
    void keyPressEvent(QKeyEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void dragEnterEvent(QDragEnterEvent* pEvent) override;
    void dropEvent(QDropEvent* pEvent) override;

private:
    void clearTags();
    void layoutTags();
    // The comma path: the pending text becomes a chip.
    void commitPending();
    // The synthetic comma press with which completions, outside tags and focus loss commit.
    void sendCommaKey();
    // Writes the text as the chips' padded names, one space apart, then strPending.
    void rewriteText(const QString& strPending);
    void routeCompleter();
    void defaultKey(QKeyEvent* pEvent);

    QList<CTagObject*> m_arrTags;
    bool m_bLayoutDirty = true;
    bool m_bCompleterShown = false;
};

// A label that offers its text as a tag and emits it on a left click.
class CTagLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CTagLabel(QWidget* pParent = nullptr);

signals:
    void signal_Clicked(QString strText);

protected:
    void mousePressEvent(QMouseEvent* pEvent) override;
};

// A tag chip's picture, cached process-wide by font, size, colours and text: a rounded rectangle (radius 4,
// from x = 1) in fill with the text centred in it in textColour; the same in every state.
QPixmap g_makeTagPixmap(const QString& strText, const QFont& font, const QRect& geometry, const QColor& textColour,
                        const QColor& fill);

// The on-screen left edge of each position's character in a line edit's text, under its horizontal
// scrolling: what chips are placed by. cursorRectLeft is the edit's cursorRect().left().
QList<int> g_lineEditCharacterLefts(const QLineEdit* pEdit, int nCursorRectLeft, const QList<int>& positions);
