// The driver's handle classes. A handle is the address of one of these
// objects; ownership is a strict tree: environment -> connections ->
// statements, and freeing a parent frees its children.
#pragma once

#include "driver/connection.h"
#include "driver/environment.h"
#include "driver/error.h"
#include "driver/odbc_object.h"
#include "driver/odbc_statement.h"
