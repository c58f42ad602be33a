#pragma once

// The picture files as the metadata library sees them. Exiv2 takes the file's encoded (UTF-8) path here,
// so any name opens; what the program adds is the way files are rewritten: Exiv2's own file class writes
// the new version over the old one in place, which leaves a truncated picture when the disk fills or the
// process dies. WFileIo writes the new version into a scratch file beside the picture (hidden, named with
// the program and the process id), forces it to the disk and renames it over the original, keeping its
// permission bits. A scratch file a killed process left goes when the picture is next saved or its folder
// next catalogued.
// Used by the catalogue (reading metadata, writing tags) and the bitmap (orientation on load, metadata on
// save), on any thread.

#include <QString>

#include <exiv2/basicio.hpp>
#include <exiv2/image.hpp>

#include <mutex>
#include <vector>

namespace Exiv2
{
class WFileIo : public FileIo
{
public:
    explicit WFileIo(const QString& strPath);

    // Replaces the file's content by src's through a scratch file renamed over it; throws Exiv2::Error (the
    // original untouched, no scratch file left) when that fails.
    void transfer(BasicIo& src) override;

private:
    QString m_strPath;
};
} // namespace Exiv2

// Prepares the metadata library once per process (its XMP parser is not safe to set up from two threads);
// every open below calls it, main may call it early. The XMP toolkit gets g_xmpMutex as its lock function.
void g_initMetadataLibrary();

// Exiv2's XMP toolkit keeps global state that two threads must never parse or serialise through at once
// (a packet written while another thread parses one came out empty). Every call that can parse or
// serialise XMP holds this lock: reading or writing a file's metadata, decoding or encoding a packet.
// Recursive, because the toolkit takes it again through its lock function.
std::recursive_mutex& g_xmpMutex();
using CXmpLocker = std::lock_guard<std::recursive_mutex>;
// image.readMetadata() and image.writeMetadata() under g_xmpMutex; they throw as Exiv2 does.
void g_readMetadata(Exiv2::Image& image);
void g_writeMetadata(Exiv2::Image& image);

// The picture at strPath, opened for Exiv2 over a WFileIo: metadata written to it replace the file safely.
// Null when Exiv2 cannot open the file (missing, not a picture it knows); never throws. Reading and
// writing the metadata throw Exiv2::AnyError, which the caller catches.
Exiv2::Image::AutoPtr g_openMetadataFile(const QString& strPath);
// A JPEG file's header (its bytes up to the scan data) read into rHeader and opened for Exiv2 over them:
// its readMetadata() may run without g_xmpMutex, since Exiv2 reads a JPEG's Exif, IPTC, comment and pixel
// size without the XMP toolkit and this file holds no packet it would parse (no XMP segment, no packet in
// the Exif's first directory). rHeader must outlive the image. Null (the caller then reads through
// g_openMetadataFile and g_readMetadata) for any other file: no JPEG, XMP inside, segments that do not run
// plainly up to the scan data, a header past a few megabytes, a file that cannot be read.
Exiv2::Image::AutoPtr g_openJpegHeaderWithoutXmp(const QString& strPath, std::vector<unsigned char>& rHeader);
// The metadata library's image type of the file, by content (Exiv2::ImageType::jpeg, ...), or
// Exiv2::ImageType::none when it does not know the file or cannot read it; never throws. Callers that
// treat unknown files differently from broken ones ask this before g_openMetadataFile.
int g_metadataFileType(const QString& strPath);
// The same over Exiv2's own file class, which rewrites in place: only for a scratch file the caller owns.
Exiv2::Image::AutoPtr g_openMetadataScratch(const QString& strPath);

// The scratch file that stands for strPath while a new version of it is written, beside it, under a name
// no user file has: hidden, with the program's name and the process id, ".<name>.tarimzel-<pid>.tmp"
// (a name too long for that keeps its start and a digest of the whole in place of <name>).
QString g_scratchPath(const QString& strPath);
// The process id in a scratch file's name (a file name, no folder); 0 for any other name.
qint64 g_scratchOwner(const QString& strFileName);
// Removes the file at strPath when it is a scratch file (by its name, a plain file, no link) left by a
// process that no longer runs; true when it was removed. Anything else is never touched.
bool g_removeStaleScratch(const QString& strPath);
// Removes the stale scratch files of the picture at strTarget (those of every dead process).
void g_removeStaleScratchFiles(const QString& strTarget);
// Creates the scratch file empty, removing a stale file (never a folder) of that name and the scratch files
// other processes left dead for the same picture; false when it cannot.
bool g_createScratchFile(const QString& strScratch);
// Syncs strScratch to the disk, gives it strTarget's permission bits when strTarget exists, and renames it
// over strTarget. False on any failure, with strTarget untouched; the caller removes the scratch file.
bool g_replaceFile(const QString& strScratch, const QString& strTarget);
// The file a write to strPath must replace: a symbolic link is followed, so the link survives the rename.
QString g_writeTarget(const QString& strPath);
