/*
 * Builds one shared centre on first use and never deletes it.
 */
#include "Platform/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}
