#pragma once

// Thrown by value by the digest classes when a file cannot be read: 1 when it cannot be opened, 2 when a
// read fails after opening (a partial digest is never returned).

#include <string>

class hlException
{
public:
    hlException(int nError, const std::string& strMessage) : m_nError(nError), m_strMessage(strMessage) {}

    int error_number() const { return m_nError; }
    const std::string& error_message() const { return m_strMessage; }

private:
    int m_nError;
    std::string m_strMessage;
};
