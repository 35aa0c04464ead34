#pragma once
// What this process holds: children that ended but were never reaped, and open file descriptors.

int zombieChildren();
int openDescriptors();
