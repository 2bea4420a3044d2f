// Package soongcheck loads the project's Android.bp with Soong's own C/C++
// module types and mutators, the way Soong's cc tests load theirs
// (cc.CreateTestContext, cc.TestConfig), over the stand-ins of the platform
// libraries in platform_stubs.bp. Any error Soong reports fails the check: a
// property no module type has, a library no module provides, a vendor module
// that links what the vendor partition may not use. run.sh runs it.
//
// Its flag -source names the project's tree (not an environment variable:
// Soong's android package clears the environment when it starts).
package soongcheck

import (
	"flag"
	"fmt"
	"io/ioutil"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"testing"

	"android/soong/android"
	"android/soong/cc"

	"github.com/google/blueprint"
	"github.com/google/blueprint/parser"
)

// Where the project sits in the loaded tree, as it would in a handset's
// platform tree; the stand-ins are the tree's top-level Android.bp.
const projectDir = "vendor/velmor/liborvalex"

var source = flag.String("source", "", "the project's tree")

func sourceDir(t *testing.T) string {
	t.Helper()
	if *source == "" {
		t.Fatal("-source must name the project's tree")
	}
	return *source
}

func readFile(t *testing.T, path string) string {
	t.Helper()
	bytes, err := ioutil.ReadFile(path)
	if err != nil {
		t.Fatal(err)
	}
	return string(bytes)
}

// Every file of the tree under projectDir, empty (only the paths matter, to
// Soong's globs), but for the build and version control folders.
func treeFiles(t *testing.T, root string) map[string][]byte {
	t.Helper()
	files := map[string][]byte{}
	err := filepath.Walk(root, func(path string, info os.FileInfo, err error) error {
		if err != nil {
			return err
		}
		rel, err := filepath.Rel(root, path)
		if err != nil {
			return err
		}
		if info.IsDir() {
			if rel == "build" || (rel != "." && strings.HasPrefix(info.Name(), ".")) {
				return filepath.SkipDir
			}
			return nil
		}
		files[filepath.Join(projectDir, rel)] = nil
		return nil
	})
	if err != nil {
		t.Fatal(err)
	}
	return files
}

// Debian's Soong is of 2020 and predates the license module types. The
// `license` modules are loaded by a stand-in that takes the same properties;
// `default_applicable_licenses` of `package` is blanked out here (line
// numbers kept, so that Soong's messages point into the real file) after
// checking that it names license modules of the file.
func withoutLicenseDefaults(text string) (string, []error) {
	file, errs := parser.Parse(filepath.Join(projectDir, "Android.bp"), strings.NewReader(text), parser.NewScope(nil))
	if len(errs) > 0 {
		return "", errs
	}
	licenses := map[string]bool{}
	for _, def := range file.Defs {
		if module, ok := def.(*parser.Module); ok && module.Type == "license" {
			if name, ok := module.GetProperty("name"); ok {
				if value, ok := name.Value.(*parser.String); ok {
					licenses[value.Value] = true
				}
			}
		}
	}
	blanked := []byte(text)
	for _, def := range file.Defs {
		module, ok := def.(*parser.Module)
		if !ok || module.Type != "package" {
			continue
		}
		property, ok := module.GetProperty("default_applicable_licenses")
		if !ok {
			continue
		}
		list, ok := property.Value.(*parser.List)
		if !ok {
			errs = append(errs, fmt.Errorf("%s: default_applicable_licenses is not a list", property.Pos()))
			continue
		}
		for _, value := range list.Values {
			if name, ok := value.(*parser.String); !ok || !licenses[name.Value] {
				errs = append(errs, fmt.Errorf("%s: default_applicable_licenses names no license module: %s",
					value.Pos(), text[value.Pos().Offset:value.End().Offset]))
			}
		}
		end := property.End().Offset
		for end < len(blanked) && (blanked[end] == ' ' || blanked[end] == '\t' || blanked[end] == '\n') {
			end++
		}
		if end < len(blanked) && blanked[end] == ',' {
			end++
		}
		for i := property.Pos().Offset; i < end; i++ {
			if blanked[i] != '\n' {
				blanked[i] = ' '
			}
		}
	}
	return string(blanked), errs
}

// The stand-in for the license module type: its properties, and license
// texts that must be files of the tree.
type licenseProperties struct {
	License_kinds    []string
	License_text     []string `android:"path"`
	Copyright_notice *string
	Package_name     *string
}

type licenseModule struct {
	android.ModuleBase
	properties licenseProperties
}

func licenseFactory() android.Module {
	module := &licenseModule{}
	module.AddProperties(&module.properties)
	android.InitAndroidModule(module)
	return module
}

func (m *licenseModule) GenerateAndroidBuildActions(ctx android.ModuleContext) {
	for _, text := range m.properties.License_text {
		if !exists(ctx.Config(), filepath.Join(ctx.ModuleDir(), text)) {
			ctx.PropertyErrorf("license_text", "%q names no file of the tree", text)
		}
	}
}

// The tree the check loaded, for the file checks.
var loadedTree = map[android.Config]string{}

func exists(config android.Config, path string) bool {
	rel, err := filepath.Rel(projectDir, path)
	if err != nil || strings.HasPrefix(rel, "..") {
		return false
	}
	_, err = os.Stat(filepath.Join(loadedTree[config], rel))
	return err == nil
}

// Loads `blueprint` as the project's Android.bp within the tree at `root`,
// and returns the context and every error the loading reported.
func load(t *testing.T, root, blueprintText string) (*android.TestContext, []error) {
	t.Helper()
	text, errs := withoutLicenseDefaults(blueprintText)
	if len(errs) > 0 {
		return nil, errs
	}
	files := treeFiles(t, root)
	files[filepath.Join(projectDir, "Android.bp")] = []byte(text)

	stubs := readFile(t, filepath.Join(root, "tests/soong/platform_stubs.bp"))
	config := cc.TestConfig(t.TempDir(), android.Android, nil, stubs, files)
	// As Soong's cc tests set them: a device with a VNDK, whose vendor modules
	// may link only vendor, VNDK and LL-NDK libraries.
	config.TestProductVariables.DeviceVndkVersion = stringPtr("current")
	config.TestProductVariables.Platform_vndk_version = stringPtr("VER")
	loadedTree[config] = root

	ctx := cc.CreateTestContext()
	ctx.RegisterModuleType("package", android.PackageFactory)
	ctx.RegisterModuleType("license", licenseFactory)
	ctx.Register(config)
	if _, errs := ctx.ParseFileList(".", []string{"Android.bp", filepath.Join(projectDir, "Android.bp")}); len(errs) > 0 {
		return ctx, errs
	}
	if _, errs := ctx.PrepareBuildActions(config); len(errs) > 0 {
		return ctx, errs
	}
	return ctx, missingSources(ctx, config)
}

func stringPtr(value string) *string { return &value }

// The module types that build from sources of their own.
var compiledTypes = map[string]bool{
	"cc_library": true, "cc_library_shared": true, "cc_library_static": true,
	"cc_binary": true, "cc_test": true, "cc_fuzz": true,
}

// The test configuration lets a named source be missing; the handset build
// does not. Every source file a module of the project reads must be in the
// tree, and every C/C++ module must compile something (a glob that matches
// nothing would otherwise pass unseen).
func missingSources(ctx *android.TestContext, config android.Config) []error {
	var errs []error
	compiles := map[string]bool{}
	ccModules := map[string]bool{}
	ctx.VisitAllModules(func(m blueprint.Module) {
		module, ok := m.(android.Module)
		if !ok || ctx.ModuleDir(m) != projectDir {
			return
		}
		name := ctx.ModuleName(m)
		if compiledTypes[ctx.ModuleType(m)] && module.Enabled() {
			ccModules[name] = true
		}
		for _, params := range module.BuildParamsForTests() {
			inputs := append(android.Paths{params.Input, params.Implicit}, params.Inputs...)
			inputs = append(inputs, params.Implicits...)
			inputs = append(inputs, params.OrderOnly...)
			for _, input := range inputs {
				// Sources of the project; the rest (the toolchain libraries
				// of Soong's test helpers) is no file anywhere.
				source, ok := input.(android.SourcePath)
				if !ok || !strings.HasPrefix(source.String(), projectDir+"/") {
					continue
				}
				if !exists(config, source.String()) {
					errs = append(errs, fmt.Errorf("module %q (%s) reads %q, which is no file of the tree",
						name, ctx.ModuleSubDir(m), strings.TrimPrefix(source.String(), projectDir+"/")))
				}
				if params.Rule != nil && strings.HasSuffix(params.Rule.String(), ".cc") {
					compiles[name] = true
				}
			}
		}
	})
	for name := range ccModules {
		if !compiles[name] {
			errs = append(errs, fmt.Errorf("module %q compiles no source", name))
		}
	}
	return errs
}

func TestAndroidBpLoads(t *testing.T) {
	root := sourceDir(t)
	_, errs := load(t, root, readFile(t, filepath.Join(root, "Android.bp")))
	for _, err := range errs {
		t.Error(err)
	}
}

// The check is only as good as what it catches: each fault planted in the
// real Android.bp must be reported, in Soong's words or the check's own.
func TestPlantedFaultsAreReported(t *testing.T) {
	root := sourceDir(t)
	original := readFile(t, filepath.Join(root, "Android.bp"))
	if _, errs := load(t, root, original); len(errs) > 0 {
		t.Skip("the unchanged Android.bp reports errors of its own (TestAndroidBpLoads)")
	}
	cases := []struct {
		name, old, new string
		extra          string // modules added to the file
		reported       string
	}{
		{"misspelt property", `version_script:`, `version_scirpt:`, "",
			`unrecognized property "version_scirpt"`},
		{"library no module provides", `"libatpswdck",`, `"libatpswdck", "libatpswd",`, "",
			`depends on undefined module "libatpswd"`},
		{"vendor module linking a system-only library", `"libatpswdck",`, `"libatpswdck", "libsystem_only",`,
			"cc_library_shared {\n    name: \"libsystem_only\",\n}\n",
			`dependency "libsystem_only" of "[^"]+" missing variant:\s+os:android, image:vendor\.`},
		{"glob that matches nothing", `"lib/**/*.cpp"`, `"lib/**/*.cc"`, "",
			`module "liborvalex" compiles no source`},
		{"source that is no file", `srcs: [`, `srcs: ["lib/jni/no_such_file.cpp", `, "",
			`reads "lib/jni/no_such_file.cpp", which is no file of the tree`},
		{"license text that is no file", `license_text: ["LICENSE"]`, `license_text: ["LICENCE"]`, "",
			`"LICENCE" names no file of the tree`},
		{"package naming an unknown license", `default_applicable_licenses: ["liborvalex_license"]`,
			`default_applicable_licenses: ["liborvalex_licence"]`, "", `names no license module`},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			if !strings.Contains(original, c.old) {
				t.Fatalf("Android.bp no longer holds %q to plant the fault in", c.old)
			}
			planted := strings.Replace(original, c.old, c.new, 1) + c.extra
			_, errs := load(t, root, planted)
			pattern := regexp.MustCompile(c.reported)
			for _, err := range errs {
				if pattern.MatchString(err.Error()) {
					t.Log(err)
					return
				}
			}
			t.Errorf("no error matching %q; reported: %v", c.reported, errs)
		})
	}
}
