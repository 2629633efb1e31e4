// No mapping is asked of any router yet: the joiner goes on to the punch.
#include "netplay/mapped_port.h"

CoordAddress netplay_mapped_address(uint16_t)
{
    return CoordAddress();
}
