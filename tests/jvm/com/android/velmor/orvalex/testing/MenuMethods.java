// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.Orvalex;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;

/**
 * The menu class's natives, as the class itself declares them. The native
 * method table test checks the table against the class's source; here they
 * are reflected, so that no list of them is kept twice.
 */
public final class MenuMethods {
  private MenuMethods() {}

  /** JNI signature of a method, such as "(IILjava/lang/String;)Z". */
  public static String jniSignature(Method method) {
    StringBuilder signature = new StringBuilder("(");
    for (Class<?> type : method.getParameterTypes()) {
      signature.append(descriptor(type));
    }
    return signature.append(')').append(descriptor(method.getReturnType())).toString();
  }

  private static String descriptor(Class<?> type) {
    if (type == int.class) {
      return "I";
    }
    if (type == boolean.class) {
      return "Z";
    }
    if (type == void.class) {
      return "V";
    }
    if (type == long.class) {
      return "J";
    }
    if (type == byte.class) {
      return "B";
    }
    if (type.isArray()) {
      return "[" + descriptor(type.getComponentType());
    }
    return "L" + type.getName().replace('.', '/') + ";";
  }

  /** The native methods the menu class declares, by name. */
  public static List<Method> natives() {
    return Arrays.stream(Orvalex.class.getDeclaredMethods())
        .filter(m -> Modifier.isNative(m.getModifiers()))
        .sorted(Comparator.comparing(Method::getName))
        .toList();
  }

  /** Every native the menu class declares: its name and JNI signature, such as "lockFreq(I)Z". */
  public static List<String> declared() {
    return natives().stream().map(m -> m.getName() + jniSignature(m)).toList();
  }

  /** Arguments that every method accepts: zeros, empty texts and arrays. */
  public static Object[] defaultArguments(Method method) {
    return Arrays.stream(method.getParameterTypes())
        .map(type -> {
          if (type == int.class) {
            return (Object) 0;
          }
          if (type == String.class) {
            return "";
          }
          if (type == byte[].class) {
            return new byte[0];
          }
          throw new IllegalArgumentException(type.getName());
        })
        .toArray();
  }

  /** Calls {@code method} with default arguments; false when the VM has no implementation for it. */
  public static boolean isBound(Object target, Method method) {
    try {
      method.invoke(target, defaultArguments(method));
      return true;
    } catch (InvocationTargetException e) {
      if (e.getCause() instanceof UnsatisfiedLinkError) {
        return false;
      }
      throw new AssertionError(method.getName() + " threw", e.getCause());
    } catch (IllegalAccessException e) {
      throw new AssertionError(e);
    }
  }
}
