// Resource identifiers of the pictures built into the program.
#pragma once

#define IDI_DORVO 1
#define IDI_TRAY 101
#define IDB_CHECK_CLOSED 201
#define IDB_CHECK_OPEN 202
#define IDB_EJECT 203
#define IDB_BANNER 204
