// SPDX-License-Identifier: MIT
// A deliberate warning, for .ci/planted-warning: a long narrowed to an int
// without a cast (-Wconversion). Nothing builds this file otherwise.
int Narrowed(long wide) { return wide; }
