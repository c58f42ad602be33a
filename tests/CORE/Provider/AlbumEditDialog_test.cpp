// The album dialog over an existing album, as the provider hands it to the album command.

#include <QWidget>

#include <gtest/gtest.h>

#include "Provider/CContentProvider.h"
#include "Provider/IImportSettingsWindow.h"
#include "support/TestEnvironment.h"

namespace
{
// Only albumName carries information: it returns the id as text, which lets the test see which
// album the factory was asked for.
class CAlbumDialogStub : public IImportSettingsWindow
{
public:
    explicit CAlbumDialogStub(quint64 nAlbumId) : m_nAlbumId(nAlbumId) {}
    int exec() override { return c_nAccepted; }
    QString albumName() const override { return QString::number(m_nAlbumId); }
    qint64 date() const override { return 0; }
    QString place() const override { return QString(); }
    QStringList tags() const override { return {}; }

private:
    quint64 m_nAlbumId;
};
} // namespace

TEST(AlbumEditDialog, TheInstalledFactoryMakesTheDialogForTheAlbumOnTheParent)
{
    CContentProvider& provider = CContentProvider::getInstance();
    {
        tz::test::CLoggingSwitch logging;
        tz::test::CMessageCapture capture;
        // This relies on no factory being installed yet. The provider then returns null and logs a
        // message instead of failing.
        EXPECT_EQ(provider.albumEditDialog(42, nullptr), nullptr);
        EXPECT_TRUE(capture.contains(QStringLiteral("no album dialog")));
    }
    QWidget parent;
    QList<QPair<quint64, QWidget*>> lstAsked;
    provider.setAlbumEditDialogFactory(
        [&](quint64 nAlbumId, QWidget* pParent)
        {
            lstAsked << qMakePair(nAlbumId, pParent);
            return std::make_unique<CAlbumDialogStub>(nAlbumId);
        });
    const std::unique_ptr<IImportSettingsWindow> pDialog = provider.albumEditDialog(42, &parent);
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->albumName(), QStringLiteral("42"));
    // A single pair in the list proves that the factory ran once and received both the id and the
    // parent unchanged.
    EXPECT_EQ(lstAsked, (QList<QPair<quint64, QWidget*>>{{42, &parent}}));
    // The provider is a singleton and outlives this test, while the factory refers to a local
    // list. An empty factory must replace it before that list is destroyed.
    provider.setAlbumEditDialogFactory({});
    EXPECT_EQ(provider.albumEditDialog(42, &parent), nullptr);
}
