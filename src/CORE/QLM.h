#pragma once

// Program-wide enumerations shared by every subsystem. Each subsystem adds its own block.

namespace QLM
{
// Result codes: 0 is success; other values are the numbers each operation documents.
using RESULTS = int;
constexpr RESULTS REZ_OK = 0;

// Results of opening the catalogue (COvideraDB::initDB).
constexpr RESULTS REZ_DB_NO_PATH = 1;     // no usable path for the engine library
constexpr RESULTS REZ_DB_NO_LIBRARY = 3;  // the engine library does not load
constexpr RESULTS REZ_DB_NO_ENTRY = 4;    // the library lacks an entry point
constexpr RESULTS REZ_DB_FILE_FAILED = 5; // a catalogue file cannot be built, opened, locked or set aside
constexpr RESULTS REZ_DB_SCHEMA_FAILED = 6;

// Metadata field numbers: the ids of the catalogue's MetadataNames rows, the keys of an item's metadata.
enum METADATA_FIELDS
{
    MF_MAKE = 0,
    MF_MODEL = 1,
    MF_DATE = 2,
    MF_XRESOLUTION = 3,
    MF_YRESOLUTION = 4,
    MF_FLASH = 5,
    MF_FOCAL_LENGTH = 6,
    MF_FOCAL_LENGTH_35MM = 7,
    MF_METERING_MODE = 8,
    MF_CCD_SIZE = 9,
    MF_CCD_WIDTH = 10,
    MF_CCD_HEIGHT = 11,
    MF_EXPOSURE_TIME = 12,
    MF_FNUMBER = 13,
    MF_ISO = 14,
    MF_EXPOSURE_BIAS = 15,
    MF_AUTHOR = 16,
    MF_DESCRIPTION = 17,
    MF_COMMENT = 18,
    MF_ORIENTATION = 19,
    MF_UNIQUE_ID = 20,
    MF_FILE_SIZE = 21,
    MF_WIDTH = 22,
    MF_HEIGHT = 23,
    MF_RATING = 24,
    MF_DATE_TAKEN = 25,
    MF_CREATED = 26,
    MF_MODIFIED = 27,
};

// Sort orders of picture lists and tree levels. The picture query reads 3 as a date sort.
enum SORTING_TYPE
{
    SORT_BY_DATE = 0,
    SORT_BY_NAME = 1,
    SORT_BY_SIZE = 2,
    SORT_BY_COUNT = 4,
    SORT_BY_PLACE = 5,
};

// Keys of a picture query's search and filter maps, shared with the search field and the list's filter
// menus. Ranges are "min,max"; see COvideraDB::images for which map reads which key.
enum SEARCH_FIELDS
{
    SF_TEXT = 0,
    SF_KEYWORD = 1,
    SF_DATE_RANGE = 2,
    SF_EVENT = 3,
    SF_DESCRIPTION = 4,
    SF_AUTHOR = 5,
    SF_NAME = 6,
    SF_SIZE_RANGE = 7,
    SF_DIMENSIONS = 8,
    SF_RATED = 9,
};
} // namespace QLM
