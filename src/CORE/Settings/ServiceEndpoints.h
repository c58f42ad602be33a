#pragma once

// Where the service client finds its servers. Each host is a setting ("host" or "host:port"), so that an
// installation or a test can point the client elsewhere; every address is https with Qt's own certificate
// checks, on port 443 unless the setting names another. Paths and queries are kept byte for byte.

#include <QString>
#include <QUrl>

namespace ServiceEndpoints
{
enum class Host
{
    Vorna,          // account service: sign-in, registration and reminder pages
    Check,          // session check
    Upload,         // photo-hosting commands and uploads
    Images,         // the player's image host
    Player,         // host of the player plug-in's download page
    Pelto,          // file hosting: storage address, file list
    PeltoDownload,  // inside the download links
    Imzel           // the photo-hosting site (the browser's pages)
};

// The setting's current value, as stored.
QString hostValue(Host host);
// The value after "target=" of the sign-in address.
QString authTarget();
// "https://" + strHostValue + strPathAndQuery (which starts with "/" or is empty); an invalid URL when the
// value is empty, holds a scheme, "/", "@" or white space, or names a port outside 1..65535.
QUrl addressFor(const QString& strHostValue, const QString& strPathAndQuery);
QUrl address(Host host, const QString& strPathAndQuery);
} // namespace ServiceEndpoints
