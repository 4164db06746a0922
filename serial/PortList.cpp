/*
 * Describes a port in one line: its friendly name if set, else product and manufacturer followed
 * by vendor:product ids and driver, in parentheses when text precedes them.
 */
#include "PortList.h"

std::string PortDescription::Summary() const
{
    if (!friendlyName.empty())
        return friendlyName;
    std::string text = product;
    if (!manufacturer.empty())
        text += (text.empty() ? "" : ", ") + manufacturer;
    std::string ids;
    if (!vendorId.empty())
        ids = vendorId + ":" + productId;
    if (!driver.empty())
        ids += (ids.empty() ? "" : ", ") + driver;
    if (!ids.empty())
        text += text.empty() ? ids : " (" + ids + ")";
    return text;
}
