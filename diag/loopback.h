#pragma once
// Every byte value through the box's chain and back: 1 when all 256 came back.
int loopback_test();
