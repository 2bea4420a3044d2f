// SPDX-License-Identifier: Apache-2.0
package com.android.velmor.orvalex;

/**
 * The factory and engineering menu's gateway to liborvalex. Every method is
 * native and carried out by the library on the handset's own interfaces;
 * the library binds them when it is loaded.
 */
public class Orvalex {
    static {
        System.loadLibrary("orvalex");
    }

    /** Factory information text, published by {@link #readNv114()}. */
    public static String m_nv114;

    public native String getSHVersion(int verKind);
    public native boolean updateModemAndApp();
    public native boolean readNv114();
    public native boolean InitNVBkInfo();
    public native boolean lockFreq(int frequency);
    public native boolean lockCdmaFreq(String frequency);
    public native boolean serviceDomainSetting(int domainType);
    public native int serviceDomainGetting();
    public native boolean initPLMN();
    public native boolean diagLock();
    public native boolean diagUnLock(String password);
    public native boolean diagLockStateQuery();
    public native String getCamSensorInfo(int camera);
    public native String getTouchScreenID();
    public native String readFlashID();
    public native boolean logOnOff(int value);
    public native int logSwitchQuery();
    public native boolean logPrioritySetting(int level);
    public native int getSimLockStatus();
    public native int getQfuseStatus();
    public native int export_OTP_QCN();
    public native String getTouchScreenVersion();
    public native int touchScreenFirmwareUpgrade();
    public native boolean updateCompass();
    public native String readLCDID();
    public native String readHWBoardID();
    public native String readBoardID();
    public native String readMemType();
    public native boolean setWakeFlag(int flag);
    public native int getWakeFlag();
    public native boolean setChangingFlag(int flag);
    public native int getChargingFlag();
    public native String getCompassInfo();
    public native String getGsensorInfo();
    public native String getTouchScreenTypeInfo();
    public native boolean setUSBMode(int mode);
    public native int getUSBMode();
    public native boolean ctrlUSBSwitch(int mode);
    public native boolean set_oeminfo(int type, int length, String data);
    public native String get_oeminfo(int type);
    public native String get_sninfo();
    public native String get_simoffline();
    public native void setLightTest(int colour);
    public native boolean innerSdCardOnly(String mountPrefix);
    public native int getCardMode();
    public native boolean setCardMode(int mode);
    public native boolean setModemlogcatMode(int mode);
    public native String getNetworkStatus();
    public native boolean setPAStatus(int mode);
    public native int getPAStatus();
    public native boolean setATLockClose(byte[] password, int op);
    public native boolean setATLockOpen(int op);
    public native int getATLockStatus();
    public native int init_native_test();
    public native void setLight_native_test(int handles, int light, int colour, int flashMode,
                                            int onMs, int offMs, int brightnessMode);
    public native String getBoardInfo();
}
