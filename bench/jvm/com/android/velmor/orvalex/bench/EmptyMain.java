// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.bench;

/** A main that does nothing: a bare JVM's start, the floor of the menu's start. */
public final class EmptyMain {
    private EmptyMain() {}

    public static void main(String[] args) {}
}
