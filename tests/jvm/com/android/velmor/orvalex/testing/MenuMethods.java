package com.android.velmor.orvalex.testing;

import com.android.velmor.orvalex.Orvalex;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Comparator;
import java.util.List;
import java.util.Set;

/** The menu class's natives, and which of them the library implements. */
public final class MenuMethods {
    /** Every method the library registers, by name. */
    public static final Set<String> IMPLEMENTED = Set.of(
            "updateModemAndApp", "InitNVBkInfo", "lockFreq", "lockCdmaFreq", "initPLMN", "diagLock",
            "diagUnLock", "diagLockStateQuery", "getQfuseStatus", "export_OTP_QCN", "updateCompass",
            "readMemType", "setWakeFlag", "getWakeFlag", "setChangingFlag", "getChargingFlag",
            "readNv114", "logOnOff", "logSwitchQuery", "setUSBMode", "getUSBMode", "set_oeminfo",
            "get_oeminfo", "get_sninfo", "getBoardInfo",
            "serviceDomainSetting", "serviceDomainGetting", "getSimLockStatus", "getCardMode", "setCardMode",
            "setModemlogcatMode", "getNetworkStatus", "setPAStatus", "getPAStatus");

    private MenuMethods() {}

    /** The native methods the menu class declares, by name. */
    public static List<Method> natives() {
        return Arrays.stream(Orvalex.class.getDeclaredMethods())
                .filter(m -> Modifier.isNative(m.getModifiers()))
                .sorted(Comparator.comparing(Method::getName))
                .toList();
    }

    /** Arguments that every method accepts: zeros, empty texts and arrays. */
    public static Object[] defaultArguments(Method method) {
        return Arrays.stream(method.getParameterTypes()).map(type -> {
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
        }).toArray();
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
