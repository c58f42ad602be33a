/*
 * Builds https addresses from settings: a table gives each host its settings group and key, the
 * stored text is read afresh on every call, and addressFor checks it before joining it to the
 * path. Nothing is cached here, so a changed setting counts from the next call. Refused input
 * comes back as an invalid QUrl, with no other sign of the error.
 */
#include "ServiceEndpoints.h"

#include <QRegularExpression>

#include "Settings/CSettings.h"

namespace ServiceEndpoints
{
namespace
{
struct SHostKey
{
    Host host;
    CSettings::SETTING_ID group;
    const char* szKey;
};

const SHostKey c_keys[] = {
    {Host::Vorna, CSettings::SETTING_ACCOUNT, "tv_setting_host_vorna"},
    {Host::Check, CSettings::SETTING_ACCOUNT, "tv_setting_host_check"},
    {Host::Upload, CSettings::SETTING_ACCOUNT, "tv_setting_host_upload"},
    {Host::Images, CSettings::SETTING_ACCOUNT, "tv_setting_host_images"},
    {Host::Player, CSettings::SETTING_ACCOUNT, "tv_setting_host_player"},
    {Host::Pelto, CSettings::SETTING_ACCOUNT, "tv_setting_host_pelto"},
    {Host::PeltoDownload, CSettings::SETTING_ACCOUNT, "tv_setting_host_pelto_download"},
    {Host::Imzel, CSettings::SETTING_WND_BROWSER, "service_host_imzel"},
};
} // namespace

// Searches the table row by row. A host without a row gives a null string, which addressFor then
// refuses because its pattern needs at least one character.
QString hostValue(Host host)
{
    for (const SHostKey& key : c_keys)
        if (key.host == host)
            return CSettings::getInstance().value(key.group, QString::fromLatin1(key.szKey)).toString();
    return QString();
}

QString authTarget()
{
    return CSettings::getInstance().value(CSettings::SETTING_ACCOUNT, QStringLiteral("tv_setting_auth_target")).toString();
}

QUrl addressFor(const QString& strHostValue, const QString& strPathAndQuery)
{
    // A host name or an address of letters, digits, dots, hyphens (an IPv6 literal in brackets), then an
    // optional port; anything else (a scheme, a path, credentials, spaces) is refused whole.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z0-9.\\-]+|\\[[0-9A-Fa-f:.]+\\])(?::([0-9]{1,5}))?")));
    const QRegularExpressionMatch match = re.match(strHostValue);
    if (!match.hasMatch())
        return QUrl();
    // Without a port group 2 is empty and the check is skipped. Five digits fit an int, so
    // "host:70000" passes the pattern and is refused here.
    if (match.capturedLength(2) > 0)
    {
        const int nPort = match.captured(2).toInt();
        if (nPort < 1 || nPort > 65535)
            return QUrl();
    }
    // Without the leading slash the text would run on into the host or port: "host:80" and "80"
    // would join to "host:8080".
    if (!strPathAndQuery.isEmpty() && !strPathAndQuery.startsWith(QLatin1Char('/')))
        return QUrl();
    QUrl url(QStringLiteral("https://") + strHostValue + strPathAndQuery, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

QUrl address(Host host, const QString& strPathAndQuery)
{
    return addressFor(hostValue(host), strPathAndQuery);
}
} // namespace ServiceEndpoints
