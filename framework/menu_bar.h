// V_MenuBarList lives with the menus in v_menu.h: a menu and the bar list it is on keep
// each other's marks. This header stays for the code that names the list only.
#pragma once

#include "framework/v_menu.h"
