#include "Exception.h"

Exception::Exception(std::string message)
    : FMessage(std::move(message))
{
}
