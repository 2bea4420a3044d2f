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
            "setModemlogcatMode", "getNetworkStatus", "setPAStatus", "getPAStatus",
            "getSHVersion", "readBoardID", "readHWBoardID", "readFlashID", "getTouchScreenTypeInfo",
            "getTouchScreenID", "getTouchScreenVersion", "touchScreenFirmwareUpgrade", "getGsensorInfo",
            "getCompassInfo", "readLCDID", "get_simoffline", "getCamSensorInfo",
            "setATLockClose", "setATLockOpen", "getATLockStatus",
            "logPrioritySetting", "ctrlUSBSwitch", "innerSdCardOnly",
            "setLightTest", "init_native_test", "setLight_native_test");

    /** The menu's 56 natives: name and JNI signature. */
    public static final List<String> DECLARED = List.of(
            "getSHVersion(I)Ljava/lang/String;",
            "updateModemAndApp()Z",
            "readNv114()Z",
            "InitNVBkInfo()Z",
            "lockFreq(I)Z",
            "lockCdmaFreq(Ljava/lang/String;)Z",
            "serviceDomainSetting(I)Z",
            "serviceDomainGetting()I",
            "initPLMN()Z",
            "diagLock()Z",
            "diagUnLock(Ljava/lang/String;)Z",
            "diagLockStateQuery()Z",
            "getCamSensorInfo(I)Ljava/lang/String;",
            "getTouchScreenID()Ljava/lang/String;",
            "readFlashID()Ljava/lang/String;",
            "logOnOff(I)Z",
            "logSwitchQuery()I",
            "logPrioritySetting(I)Z",
            "getSimLockStatus()I",
            "getQfuseStatus()I",
            "export_OTP_QCN()I",
            "getTouchScreenVersion()Ljava/lang/String;",
            "touchScreenFirmwareUpgrade()I",
            "updateCompass()Z",
            "readLCDID()Ljava/lang/String;",
            "readHWBoardID()Ljava/lang/String;",
            "readBoardID()Ljava/lang/String;",
            "readMemType()Ljava/lang/String;",
            "setWakeFlag(I)Z",
            "getWakeFlag()I",
            "setChangingFlag(I)Z",
            "getChargingFlag()I",
            "getCompassInfo()Ljava/lang/String;",
            "getGsensorInfo()Ljava/lang/String;",
            "getTouchScreenTypeInfo()Ljava/lang/String;",
            "setUSBMode(I)Z",
            "getUSBMode()I",
            "ctrlUSBSwitch(I)Z",
            "set_oeminfo(IILjava/lang/String;)Z",
            "get_oeminfo(I)Ljava/lang/String;",
            "get_sninfo()Ljava/lang/String;",
            "get_simoffline()Ljava/lang/String;",
            "setLightTest(I)V",
            "innerSdCardOnly(Ljava/lang/String;)Z",
            "getCardMode()I",
            "setCardMode(I)Z",
            "setModemlogcatMode(I)Z",
            "getNetworkStatus()Ljava/lang/String;",
            "setPAStatus(I)Z",
            "getPAStatus()I",
            "setATLockClose([BI)Z",
            "setATLockOpen(I)Z",
            "getATLockStatus()I",
            "init_native_test()I",
            "setLight_native_test(IIIIIII)V",
            "getBoardInfo()Ljava/lang/String;");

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
