# One static library per source folder; a program is a thin main over them.
# Every .cpp under the folder belongs to it, so a new file needs no CMake edit.

# Third-party libraries every subsystem may use.
add_library(tz_thirdparty INTERFACE)
target_include_directories(tz_thirdparty SYSTEM INTERFACE ${FREEIMAGE_INCLUDE_DIR} ${SQLITE3_INCLUDE_DIR}
                                                      ${OpenCV_INCLUDE_DIRS})
target_link_libraries(tz_thirdparty INTERFACE
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Xml Qt6::Network Qt6::UiTools Qt6::OpenGL Qt6::OpenGLWidgets
    Qt6::PrintSupport Qt6::Core5Compat Qt6::DBus Qt6::Concurrent
    ${FREEIMAGE_LIBRARY} exiv2lib ${OpenCV_LIBS} PkgConfig::TURBOJPEG PkgConfig::LIBJPEG PkgConfig::LIBZIP qt6keychain
    ${CMAKE_DL_LIBS} Threads::Threads)
find_package(Threads REQUIRED)

# Warnings for our own code only.
add_library(tz_warnings INTERFACE)
target_compile_options(tz_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
# No flag names the tree's folder, so that every clone of it shares one compiler cache
# (the log cuts source paths below src/ itself).

set(TZ_PCH_HEADERS <QObject> <QString> <QStringList> <QList> <QMap> <QHash> <QSet> <QVariant> <QMutex>
                   <QThread> <QDebug> <QDir> <QFileInfo> <QDateTime> <QByteArray> <QPointer>)

set(TZ_SUBSYSTEMS "" CACHE INTERNAL "")

# tz_autogen_refresh(<target> <sources>): Qt's generator reruns only for the headers it has seen, so a file
# added to (or removed from) a target later would never reach moc and its classes would not link. When the
# target's file list differs from the one of the last configuration, the generator's stamp goes, and it runs.
function(tz_autogen_refresh target sources)
    set(list_file ${CMAKE_BINARY_DIR}/autogen_sources/${target}.txt)
    set(old "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old)
    endif()
    if(NOT old STREQUAL "${sources}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
        file(WRITE ${list_file} "${sources}")
    endif()
endfunction()

# tz_subsystem(<folder under src> [DEPENDS lib ...])
function(tz_subsystem folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h
        ${CMAKE_SOURCE_DIR}/src/${folder}/*.ui ${CMAKE_SOURCE_DIR}/src/${folder}/*.qrc)
    list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
    set(has_cpp FALSE)
    foreach(s ${sources})
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(NOT has_cpp)
        return()
    endif()
    set(target ${folder})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${folder})
    target_link_libraries(${target} PUBLIC tz_thirdparty PRIVATE tz_warnings)
    tz_autogen_refresh(${target} "${sources}")
    foreach(dep ${ARG_DEPENDS})
        if(TARGET ${dep})
            target_link_libraries(${target} PUBLIC ${dep})
        endif()
    endforeach()
    if(TZ_USE_PCH)
        target_precompile_headers(${target} PRIVATE ${TZ_PCH_HEADERS})
    endif()
    set(TZ_SUBSYSTEMS ${TZ_SUBSYSTEMS} ${target} CACHE INTERNAL "")
endfunction()
