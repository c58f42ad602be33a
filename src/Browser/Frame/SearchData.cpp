/*
 * A function-local static makes the registration run on the first call.
 */
#include "Frame/SearchData.h"

void g_registerSearchDataType()
{
    static const int s_nId = qRegisterMetaType<tSearchData>("tSearchData");
    Q_UNUSED(s_nId);
}
